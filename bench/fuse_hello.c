/* A FUSE file system of one empty directory, for the benchmark's case with a FUSE mount
 * anywhere in the mount table: it answers at once, so the case measures what a FUSE
 * mount costs a program that never touches it.
 *   fuse_hello MOUNTPOINT       (runs in the foreground until unmounted or killed)
 */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fuse.h>
#include <string.h>
#include <sys/stat.h>

static int hello_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") != 0) return -ENOENT;
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
}

static int hello_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset,
                         struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
    (void)offset;
    (void)fi;
    (void)flags;
    if (strcmp(path, "/") != 0) return -ENOENT;
    fill(buf, ".", NULL, 0, 0);
    fill(buf, "..", NULL, 0, 0);
    return 0;
}

static int hello_statfs(const char* path, struct statvfs* sv) {
    (void)path;
    memset(sv, 0, sizeof *sv);
    sv->f_bsize = sv->f_frsize = 4096;
    sv->f_blocks = 1024;
    sv->f_bfree = sv->f_bavail = 512;
    return 0;
}

static const struct fuse_operations operations = {
    .getattr = hello_getattr,
    .readdir = hello_readdir,
    .statfs = hello_statfs,
};

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    char* args[] = {argv[0], "-f", "-s", argv[1], NULL};
    return fuse_main(4, args, &operations, NULL);
}
