/* The measuring half of bench/run: wall time of two commands run in turn, peak
 * resident memory of a command, and the program in a pseudo-terminal (time and
 * bytes to the first full screen, bytes per clock tick, per sort change and per
 * selection move).
 *
 *   probe wall RUNS CMD1 ARGS... -- CMD2 ARGS... [-- CMD3 ARGS... ...]
 *       Runs each command RUNS times (after 3 warm-up runs each), in turn within each
 *       round (every other round in the reverse order), with standard input from
 *       /dev/null and output discarded. Prints one
 *       line per command: "MEDIAN_NS MIN_NS MAX_NS RATIO_MEDIAN RATIO_MIN RATIO_MAX",
 *       the ratios being those of each round's time to the time of CMD2 in the same
 *       round (CMD2 is the reference). PROBE_BEFORE, when set, is a shell command run
 *       before every run of every command and not timed (a first run's clean slate
 *       for CMD1, and the same disturbance of the machine before the others);
 *       PROBE_FIRST_ENV, when set, is one NAME=VALUE that CMD1 alone gets in its
 *       environment (a PATH the others need not search). PROBE_PIN=CPU measures
 *       twice as many rounds, RUNS with the probe and its commands pinned to that CPU
 *       and RUNS on every CPU the probe was given, in alternating bursts of BURST
 *       rounds, so that both medians sample the same stretch of time; it prints the
 *       pinned lines, then the unpinned ones. Exit 1 when a command fails.
 *   probe rss RUNS CMD ARGS...
 *       Prints the median peak resident set size in KiB (wait4's ru_maxrss).
 *   probe pty STARTS CMD ARGS...
 *       Starts the command STARTS times on an 80 x 25 pseudo-terminal (TERM and the
 *       rest of the environment as given) and reads until the screen is complete;
 *       the last start then stays for the clock ticks and the keys. Prints
 *       NAME=VALUE lines (see report()).
 *
 * The screen is complete when the emulated terminal shows the summary's key-help
 * line (row 25 holds "Sort") and a running clock in the title (row 1, columns
 * 68-75 "dd:dd.dd"), and the program has then written nothing for 200 ms apart from
 * clock ticks (output that changes only the date and time cells of row 1). Its time
 * is the arrival of the last other output, counted from just before the fork.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#ifndef NO_VTERM
#include <pty.h>
#include <vterm.h>
#endif

extern char** environ;

/* The command running now: ended with the probe when the probe is interrupted. */
static volatile pid_t running_child = 0;

static void on_signal(int sig) {
    if (running_child > 0) kill(running_child, SIGKILL);
    signal(sig, SIG_DFL);
    raise(sig);
}

static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int compare_ll(const void* a, const void* b) {
    long long x = *(const long long*)a, y = *(const long long*)b;
    return x < y ? -1 : x > y;
}

static long long median(long long* values, int n) {
    if (n <= 0) return -1;
    qsort(values, (size_t)n, sizeof *values, compare_ll);
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* Runs argv once with standard input from /dev/null and output discarded; the wait
 * status, with the child's resource use in usage. -1 when it cannot be started. */
static int run_once_in(char** argv, char** envp, struct rusage* usage) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, NULL, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        fprintf(stderr, "probe: cannot start %s: %s\n", argv[0], strerror(rc));
        return -1;
    }
    running_child = pid;
    int status;
    while (wait4(pid, &status, 0, usage) < 0)
        if (errno != EINTR) return -1;
    running_child = 0;
    return status;
}

static int run_once(char** argv, struct rusage* usage) { return run_once_in(argv, environ, usage); }

/* The environment with one NAME=VALUE assignment put in (replacing NAME's value). */
static char** environment_with(const char* assignment) {
    size_t n = 0;
    while (environ[n]) ++n;
    char** env = calloc(n + 2, sizeof *env);
    size_t name = strcspn(assignment, "=");
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
        if (strncmp(environ[i], assignment, name + 1) != 0) env[k++] = environ[i];
    env[k++] = (char*)assignment;
    env[k] = NULL;
    return env;
}

static int check_status(char** argv, int status) {
    if (status == 0) return 1;
    if (status > 0)
        fprintf(stderr, "probe: %s ended with wait status %d\n", argv[0], status);
    return 0;
}

static double median_double(double* values, int n) {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
            double t = values[j];
            values[j] = values[j - 1];
            values[j - 1] = t;
        }
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

enum { MAX_COMMANDS = 8 };

/* The median and range of one command's times and of their ratios to the reference's
 * in the same rounds, as one output line. */
static void print_times(long long* times, const long long* reference, int runs, double* ratios) {
    double low = 0, high = 0;
    for (int i = 0; i < runs; ++i) {
        ratios[i] = (double)times[i] / (double)reference[i];
        if (i == 0 || ratios[i] < low) low = ratios[i];
        if (i == 0 || ratios[i] > high) high = ratios[i];
    }
    double ratio = median_double(ratios, runs);
    long long min = -1, max = -1;
    for (int i = 0; i < runs; ++i) {
        if (min < 0 || times[i] < min) min = times[i];
        if (times[i] > max) max = times[i];
    }
    /* median() sorts, so the ratios are taken before. */
    printf("%lld %lld %lld %.4f %.4f %.4f\n", median(times, runs), min, max, ratio, low, high);
}

/* The rounds of a pinned and an unpinned measurement alternate in bursts of this many:
 * a slow stretch of the machine (another user's build, a frequency change) then falls
 * on both and on many rounds of each, not on all rounds of one case's median. */
enum { BURST = 5 };

static int wall(int runs, char*** commands, int count, int pin_cpu) {
    enum { WARMUP = 3 };
    const int modes = pin_cpu >= 0 ? 2 : 1;
    long long* times[2][MAX_COMMANDS];
    for (int m = 0; m < modes; ++m)
        for (int c = 0; c < count; ++c) times[m][c] = calloc((size_t)runs, sizeof(long long));
    cpu_set_t given, pinned;
    if (sched_getaffinity(0, sizeof given, &given) != 0) {
        perror("probe: sched_getaffinity");
        return 1;
    }
    CPU_ZERO(&pinned);
    if (pin_cpu >= 0) CPU_SET(pin_cpu, &pinned);
    char* before = getenv("PROBE_BEFORE");
    if (before) before = strdup(before);
    unsetenv("PROBE_BEFORE");
    char* assignment = getenv("PROBE_FIRST_ENV");
    if (assignment) assignment = strdup(assignment);
    unsetenv("PROBE_FIRST_ENV");
    char** first_env = assignment ? environment_with(assignment) : environ;
    struct rusage usage;
    /* Mode 0 is pinned when there are two; the probe moves itself, and its commands
     * inherit its CPUs. */
    for (int from = -WARMUP; from < runs; from = from < 0 ? 0 : from + BURST) {
        const int to = from < 0 ? 0 : (from + BURST < runs ? from + BURST : runs);
        for (int m = 0; m < modes; ++m) {
            if (modes == 2 && sched_setaffinity(0, sizeof(cpu_set_t), m == 0 ? &pinned : &given) != 0) {
                perror("probe: sched_setaffinity");
                return 1;
            }
            for (int i = from; i < to; ++i) {
                for (int k = 0; k < count; ++k) {
                    /* Every other round in the reverse order: a command run right after
                     * another (a warm cache, a busy kernel) takes each place as often. */
                    const int c = (i & 1) ? count - 1 - k : k;
                    if (before && system(before) != 0) {
                        fprintf(stderr, "probe: PROBE_BEFORE failed: %s\n", before);
                        return 1;
                    }
                    long long start = now_ns();
                    int status = run_once_in(commands[c], c == 0 ? first_env : environ, &usage);
                    long long took = now_ns() - start;
                    if (!check_status(commands[c], status)) return 1;
                    if (i >= 0) times[m][c][i] = took;
                }
            }
        }
    }
    double* ratios = calloc((size_t)runs, sizeof(double));
    long long* reference = calloc((size_t)runs, sizeof(long long));
    for (int m = 0; m < modes; ++m) {
        memcpy(reference, times[m][1], (size_t)runs * sizeof *reference);
        for (int c = 0; c < count; ++c) print_times(times[m][c], reference, runs, ratios);
    }
    return 0;
}

static int rss(int runs, char** argv) {
    long long* kib = calloc((size_t)runs, sizeof(long long));
    for (int i = 0; i < runs; ++i) {
        struct rusage usage;
        int status = run_once(argv, &usage);
        if (!check_status(argv, status)) return 1;
        kib[i] = usage.ru_maxrss;
    }
    printf("%lld\n", median(kib, runs));
    return 0;
}

#ifdef NO_VTERM
static int pty(int starts, char** argv) {
    (void)starts;
    (void)argv;
    fprintf(stderr, "probe: built without libvterm\n");
    return 3;
}
#else

enum { ROWS = 25, COLUMNS = 80, QUIET_MS = 200, LIMIT_MS = 10000 };

struct session {
    int fd;
    pid_t pid;
    long long started;
    long long bytes;
    VTerm* vt;
    VTermScreen* screen;
    VTermScreenCell cells[ROWS][COLUMNS];  /* the screen after the previous chunk */
};

static void answer(const char* bytes, size_t length, void* user) {
    int fd = *(int*)user;
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n <= 0) return;
        bytes += n;
        length -= (size_t)n;
    }
}

static int start(struct session* s, char** argv) {
    struct winsize size = {ROWS, COLUMNS, 0, 0};
    memset(s, 0, sizeof *s);
    s->started = now_ns();
    s->pid = forkpty(&s->fd, NULL, NULL, &size);
    if (s->pid < 0) {
        perror("probe: forkpty");
        return 0;
    }
    if (s->pid == 0) {
        execvp(argv[0], argv);
        _exit(127);
    }
    running_child = s->pid;
    s->vt = vterm_new(ROWS, COLUMNS);
    vterm_set_utf8(s->vt, 1);
    vterm_output_set_callback(s->vt, answer, &s->fd);
    s->screen = vterm_obtain_screen(s->vt);
    vterm_screen_reset(s->screen, 1);
    return 1;
}

static void stop(struct session* s) {
    if (s->pid > 0) {
        kill(s->pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(s->pid, NULL, WNOHANG) == s->pid) {
                s->pid = 0;
                break;
            }
            /* Keep the terminal drained so that the program can finish writing. */
            char buffer[4096];
            struct pollfd p = {s->fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0 && read(s->fd, buffer, sizeof buffer) <= 0) usleep(10000);
        }
        if (s->pid > 0) {
            kill(s->pid, SIGKILL);
            waitpid(s->pid, NULL, 0);
            s->pid = 0;
        }
    }
    running_child = 0;
    if (s->fd >= 0) close(s->fd);
    s->fd = -1;
    if (s->vt) vterm_free(s->vt);
    s->vt = NULL;
}

static int same_cell(const VTermScreenCell* a, const VTermScreenCell* b) {
    return a->chars[0] == b->chars[0] && a->attrs.bold == b->attrs.bold &&
           a->attrs.underline == b->attrs.underline && a->attrs.blink == b->attrs.blink &&
           a->attrs.reverse == b->attrs.reverse && vterm_color_is_equal(&a->fg, &b->fg) &&
           vterm_color_is_equal(&a->bg, &b->bg);
}

/* What the last chunk changed on the screen. */
enum change { NOTHING, CLOCK_ONLY, CONTENT };

static enum change take_screen(struct session* s) {
    int clock = 0, other = 0;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLUMNS; ++c) {
            VTermScreenCell cell;
            memset(&cell, 0, sizeof cell);
            vterm_screen_get_cell(s->screen, (VTermPos){r, c}, &cell);
            if (!same_cell(&cell, &s->cells[r][c])) {
                /* Row 1, columns 59-75: the date and the time. */
                if (r == 0 && c >= 58 && c <= 74) clock = 1;
                else other = 1;
                s->cells[r][c] = cell;
            }
        }
    return other ? CONTENT : clock ? CLOCK_ONLY : NOTHING;
}

static int cell_char(struct session* s, int row, int column) {
    return (int)s->cells[row - 1][column - 1].chars[0];
}

static int is_digit_at(struct session* s, int row, int column) {
    int c = cell_char(s, row, column);
    return c >= '0' && c <= '9';
}

static int summary_shown(struct session* s) {
    /* Row 1 columns 68-75 "hh:mm.ss". */
    static const int digits[] = {68, 69, 71, 72, 74, 75};
    for (size_t i = 0; i < sizeof digits / sizeof *digits; ++i)
        if (!is_digit_at(s, 1, digits[i])) return 0;
    if (cell_char(s, 1, 70) != ':') return 0;
    char row[COLUMNS + 1];
    for (int c = 1; c <= COLUMNS; ++c) {
        int ch = cell_char(s, 25, c);
        row[c - 1] = ch > 0 && ch < 128 ? (char)ch : ' ';
    }
    row[COLUMNS] = 0;
    return strstr(row, "Sort") != NULL;
}

/* Reads one chunk within timeout_ms; its size, 0 on a time-out, -1 at the end. The
 * screen is taken after it into *what. */
static long read_chunk(struct session* s, int timeout_ms, enum change* what) {
    struct pollfd p = {s->fd, POLLIN, 0};
    int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) return 0;
    if (ready <= 0) return 0;
    char buffer[65536];
    ssize_t n = read(s->fd, buffer, sizeof buffer);
    if (n <= 0) return -1;
    vterm_input_write(s->vt, buffer, (size_t)n);
    s->bytes += n;
    *what = take_screen(s);
    return n;
}

static long long ms_since(long long since) { return (now_ns() - since) / 1000000; }

/* Reads until the screen is complete: the time (ns from the start) and the bytes up
 * to the last output that was more than a clock tick. 0 on failure. */
static int first_screen(struct session* s, long long* took_ns, long long* bytes) {
    long long last = 0;
    int complete = 0;
    for (;;) {
        if (ms_since(s->started) > LIMIT_MS) {
            fprintf(stderr, "probe: no complete screen within %d ms\n", LIMIT_MS);
            return 0;
        }
        enum change what = NOTHING;
        long n = read_chunk(s, 20, &what);
        if (n < 0) {
            fprintf(stderr, "probe: the program ended before its screen was complete\n");
            return 0;
        }
        if (n > 0 && (what != CLOCK_ONLY || !complete)) {
            last = now_ns();
            *took_ns = last - s->started;
            *bytes = s->bytes;
            complete = summary_shown(s);
        }
        if (complete && (now_ns() - last) / 1000000 >= QUIET_MS) return 1;
    }
}

/* Reads for ms milliseconds; the bytes read and whether anything but the clock changed. */
static long long read_for(struct session* s, int ms, int* content) {
    long long until = now_ns() + (long long)ms * 1000000;
    long long total = 0;
    for (;;) {
        long long left = (until - now_ns()) / 1000000;
        if (left <= 0) return total;
        enum change what = NOTHING;
        long n = read_chunk(s, (int)left, &what);
        if (n < 0) return total;
        total += n;
        if (n > 0 && what == CONTENT && content) *content = 1;
    }
}

/* Waits for the next clock tick and reads on until 50 ms pass without output; the
 * bytes of the tick, or -1 when none came within 2 s. */
static long long next_tick(struct session* s) {
    enum change what = NOTHING;
    long long deadline = now_ns() + 2000000000LL;
    long n;
    do {
        n = read_chunk(s, 50, &what);
        if (n < 0 || now_ns() > deadline) return -1;
    } while (n == 0);
    long long total = n;
    while ((n = read_chunk(s, 50, &what)) > 0) total += n;
    return total;
}

/* Sends a key just after a clock tick and counts the bytes until QUIET_MS pass
 * without output; -1 when the count could not be kept apart from the next tick. */
static long long key_bytes(struct session* s, VTermKey key, int* changed) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (next_tick(s) < 0) return -1;
        long long tick = now_ns();
        vterm_keyboard_key(s->vt, key, VTERM_MOD_NONE);
        long long total = 0;
        enum change what = NOTHING;
        long long last = now_ns();
        *changed = 0;
        for (;;) {
            long n = read_chunk(s, 10, &what);
            if (n < 0) return -1;
            if (n > 0) {
                total += n;
                last = now_ns();
                if (what == CONTENT) *changed = 1;
            }
            if ((now_ns() - last) / 1000000 >= QUIET_MS) break;
        }
        /* A tick comes about every second: a count that ran close to the next one
         * may hold it. */
        if (ms_since(tick) < 850) return total;
    }
    return -1;
}

static void print_list(const char* name, long long* values, int n) {
    printf("%s=", name);
    for (int i = 0; i < n; ++i) printf("%s%lld", i ? "," : "", values[i]);
    printf("\n");
}

static int pty(int starts, char** argv) {
    if (starts < 1) starts = 1;
    long long* took = calloc((size_t)starts, sizeof(long long));
    long long* bytes = calloc((size_t)starts, sizeof(long long));
    struct session s;
    for (int i = 0; i < starts; ++i) {
        if (!start(&s, argv)) return 1;
        if (!first_screen(&s, &took[i], &bytes[i])) {
            stop(&s);
            return 1;
        }
        if (i + 1 < starts) stop(&s);
    }
    for (int i = 0; i < starts; ++i) took[i] /= 1000;
    print_list("first_screen_us_each", took, starts);
    print_list("first_screen_bytes_each", bytes, starts);
    printf("first_screen_us=%lld\n", median(took, starts));
    printf("first_screen_bytes=%lld\n", median(bytes, starts));

    /* Idle: every tick over six seconds. */
    enum { TICKS = 6, SORTS = 6, MOVES = 4 };
    long long ticks[TICKS];
    int n_ticks = 0;
    for (int i = 0; i < TICKS; ++i) {
        long long b = next_tick(&s);
        if (b >= 0) ticks[n_ticks++] = b;
    }
    print_list("tick_bytes_each", ticks, n_ticks);
    printf("tick_bytes=%lld\n", median(ticks, n_ticks));
    /* Anything but ticks while idle for a second is a fault worth showing. */
    int content = 0;
    long long idle = read_for(&s, 1000, &content);
    printf("idle_second_bytes=%lld\nidle_second_redraw=%d\n", idle, content);

    /* Six Right arrows: one round of the sort orders. */
    long long sorts[SORTS];
    int n_sorts = 0;
    for (int i = 0; i < SORTS; ++i) {
        int changed;
        long long b = key_bytes(&s, VTERM_KEY_RIGHT, &changed);
        if (b >= 0) sorts[n_sorts++] = b;
    }
    print_list("sort_bytes_each", sorts, n_sorts);
    printf("sort_bytes=%lld\n", median(sorts, n_sorts));

    /* Down, Up, Down, Up: every one moves the selection wherever it started. */
    long long moves[MOVES];
    int n_moves = 0, unmoved = 0;
    for (int i = 0; i < MOVES; ++i) {
        int changed;
        long long b = key_bytes(&s, i % 2 ? VTERM_KEY_UP : VTERM_KEY_DOWN, &changed);
        if (b < 0) continue;
        if (changed) moves[n_moves++] = b;
        else ++unmoved;
    }
    print_list("move_bytes_each", moves, n_moves);
    printf("move_bytes=%lld\nmove_unchanged=%d\n", median(moves, n_moves), unmoved);
    stop(&s);
    return n_ticks && n_sorts && n_moves ? 0 : 1;
}
#endif

static int usage(void) {
    fprintf(stderr,
            "usage: probe wall RUNS CMD... -- CMD... [-- CMD...]\n"
            "       probe rss RUNS CMD...\n"
            "       probe pty STARTS CMD...\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    int count = atoi(argv[2]);
    if (count < 1) return usage();
    signal(SIGPIPE, SIG_IGN);
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_signal);
    if (strcmp(argv[1], "wall") == 0) {
        char** commands[MAX_COMMANDS];
        int n = 0;
        commands[n++] = argv + 3;
        for (int i = 3; i < argc; ++i) {
            if (strcmp(argv[i], "--") != 0) continue;
            if (n == MAX_COMMANDS || i + 1 >= argc) return usage();
            argv[i] = NULL;
            commands[n++] = argv + i + 1;
        }
        for (int c = 0; c < n; ++c)
            if (commands[c][0] == NULL) return usage();
        if (n < 2) return usage();
        const char* pin = getenv("PROBE_PIN");
        int pin_cpu = -1;
        if (pin && *pin) {
            char* end;
            long cpu = strtol(pin, &end, 10);
            if (*end != '\0' || cpu < 0 || cpu >= CPU_SETSIZE) return usage();
            pin_cpu = (int)cpu;
        }
        return wall(count, commands, n, pin_cpu);
    }
    if (strcmp(argv[1], "rss") == 0) return rss(count, argv + 3);
    if (strcmp(argv[1], "pty") == 0) return pty(count, argv + 3);
    return usage();
}
