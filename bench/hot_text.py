#!/usr/bin/env python3
"""Writes bench/hot-text.ld: the code and constants a run uses, placed together.

A short run touches a few hundred functions spread over 1.6 MB of code, and every
64 KiB window of the binary it touches costs a page fault that maps the window
(about 10 us on a page cache of small pages: the mapping and, at exit, the unmapping).
The Release link puts the functions listed here at the end of the code, next to the
exit code, with those of /A last, and the program's own constants with the library
constants the runs were seen to touch at the end of the constants, next to the unwind
tables the start reads. /A then touches 8 windows of code instead of 21, and 3 of
constants instead of 5. The variables the runs write are gathered too, at the end of the
data and the start of the zeroed data, around the page the kernel clears at the start:
each page of them written is a page fault (a copy, or a zeroed page).

Usage: bench/hot_text.py BUILD_DIR
  BUILD_DIR holds a Release build of voltally made by CMakeLists.txt, which links it
  with its map (BUILD_DIR/voltally.map). The runs (RUNS below and, with tmux, an
  interactive start ended by Esc) are made under callgrind (valgrind) in a temporary
  directory. Then the same runs for real under perf look for page faults in the rest of
  the code and constants, and the build is relinked until there are none (at most ten
  times). Run it after large changes and commit bench/hot-text.ld; a function missing
  from the list only sits where the linker puts it by default.
"""
import bisect
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'hot-text.ld')

# The string functions of the C library come in variants for each instruction set, and
# the processor decides at the start which one is used: callgrind's virtual processor
# picks others than the real one. Of each executed family the variants this machine's
# processor takes are listed (AVX-512 ones where it has AVX-512 VL and BW, else AVX2).
VARIANT = re.compile(r'^(?P<family>[a-z0-9_]+?)-(?P<flavour>sse2|sse4|ssse3|avx2|avx|evex512|evex|avx512)\b')


def flavours():
    try:
        flags = open('/proc/cpuinfo').read().split()
    except OSError:
        flags = []
    if 'avx512vl' in flags and 'avx512bw' in flags:
        return ('evex', 'avx512')
    return ('avx2',)

# What the C library's start runs only where the kernel gives a vDSO, which callgrind's
# runs lack, and the start and end code of the C run time.
EXTRA = ['_start', 'frame_dummy', 'register_tm_clones', 'deregister_tm_clones',
         '__do_global_dtors_aux', '_dl_new_object', '_dl_add_to_namespace_list',
         '_dl_lookup_symbol_x', '_dl_vdso_vsym', 'setup_vdso', '_dl_setup_hash']


def run_env(work):
    env = dict(os.environ, HOME=work, XDG_STATE_HOME=os.path.join(work, 'state'))
    for name in ('VOLTALLY_DRIVES', 'VOLTALLY_STORE', 'VOLTALLY_HISTORY', 'VOLTALLY_HIDE'):
        env.pop(name, None)
    return env


# The runs whose code is gathered, each as (group, arguments, setting): a first /A and a
# second, /A on drives given by VOLTALLY_DRIVES (the benchmark's way) and with a
# configuration file in the current directory, --list and --json. "WORK" stands for the
# temporary directory.
RUNS = [('unattended', ['/A'], {}), ('unattended', ['/A'], {}),
        ('unattended', ['/A'], {'VOLTALLY_DRIVES': 'C=WORK;D=WORK/d'}),
        ('unattended', ['/A'], {'CONFIGURED': '1'}),
        ('list', ['--list'], {}), ('list', ['--json'], {'VOLTALLY_DRIVES': 'C=WORK;D=WORK/d'})]


def prepared(work, setting):
    """The environment and working directory of a run with the setting."""
    env = run_env(work)
    cwd = work
    for name, value in setting.items():
        if name == 'CONFIGURED':
            cwd = os.path.join(work, 'configured')
            os.makedirs(cwd, exist_ok=True)
            shutil.copy(os.path.join(HERE, '..', 'data', 'VOLTALLY.CFG'), os.path.join(cwd, 'VOLTALLY.CFG'))
        else:
            env[name] = value.replace('WORK', work)
    os.makedirs(os.path.join(work, 'd'), exist_ok=True)
    return env, cwd


def executed(binary, args, work, interactive=False, setting=None):
    """The functions (symbol names) a run under callgrind executes."""
    out = os.path.join(work, 'callgrind.out')
    env, cwd = prepared(work, setting or {})
    command = ['valgrind', '--tool=callgrind', '--demangle=no', '--callgrind-out-file=' + out,
               binary] + args
    if os.path.exists(out):
        os.remove(out)
    if interactive:
        session = 'hot-text-%d' % os.getpid()
        socket = os.path.join(work, 'tmux.socket')
        shell = ' '.join("'%s'" % c for c in command)
        subprocess.run(['tmux', '-S', socket, 'new-session', '-d', '-s', session, '-x', '80', '-y', '25',
                        'cd %s && TERM=xterm-256color %s' % (work, shell)], env=env, check=True)
        # The screen is up once the key help shows; a clock tick later Esc ends the run.
        for _ in range(300):
            time.sleep(0.1)
            screen = subprocess.run(['tmux', '-S', socket, 'capture-pane', '-p', '-t', session],
                                    capture_output=True, text=True).stdout
            if 'Esc' in screen:
                break
        time.sleep(1.5)
        subprocess.run(['tmux', '-S', socket, 'send-keys', '-t', session, 'Escape'])
        for _ in range(300):
            time.sleep(0.1)
            if subprocess.run(['tmux', '-S', socket, 'has-session', '-t', session],
                              capture_output=True).returncode != 0:
                break
        else:
            subprocess.run(['tmux', '-S', socket, 'kill-server'])
    else:
        subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.exists(out):
        sys.exit('hot_text.py: callgrind left no profile for %s' % ' '.join(args or ['(interactive)']))
    text = subprocess.run(['callgrind_annotate', '--threshold=100', out], capture_output=True,
                          text=True).stdout
    names = []
    for line in text.splitlines():
        m = re.match(r'^\s*[\d,]+ \([^)]*\)\s+\S*?:(\S+)', line)
        if m:
            names.append(m.group(1))
    return names


def symbols(binary):
    """Address of every code symbol."""
    out = subprocess.run(['nm', '--defined-only', binary], capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] in 'tTWwiI':
            found.setdefault(parts[2], int(parts[0], 16))
    return found


def map_sections(map_path, prefix):
    """(start, size, section, file) of every input section of the link map whose name
    begins with prefix (".text", ".rodata"), by address."""
    sections = []
    pending = None
    name = re.escape(prefix) + r'\S*'
    entry = re.compile(r'^ (' + name + r')\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$')
    alone = re.compile(r'^ (' + name + r')$')
    tail = re.compile(r'^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)$')
    with open(map_path) as f:
        for line in f:
            line = line.rstrip('\n')
            m = entry.match(line)
            if m:
                sections.append((int(m.group(2), 16), int(m.group(3), 16), m.group(1), m.group(4)))
                pending = None
                continue
            m = alone.match(line)
            if m:
                pending = m.group(1)
                continue
            m = tail.match(line)
            if m and pending:
                sections.append((int(m.group(1), 16), int(m.group(2), 16), pending, m.group(3)))
            pending = None
    return sorted(s for s in sections if s[1] > 0 and s[0] > 0)


def member_of(path):
    """(archive, member) of a library member's path in the map, else None."""
    m = re.match(r'^(.*/)?([^/(]+\.a)\((.+)\)$', path)
    return (m.group(2), m.group(3)) if m else None


def rule_for(section, path):
    member = member_of(path)
    if member:
        return '*%s:%s(%s)' % (member[0], member[1], section)
    name = os.path.basename(path)
    if name.startswith('crt'):
        return '*%s(%s)' % (name, section)
    # The program's own code: its temporary LTO objects change name, its sections not.
    return '*(%s)' % section


def layout(binary, map_path, runs):
    """The code rules, in the order of the runs, and the library members they use."""
    where = symbols(binary)
    sections = map_sections(map_path, '.text')
    starts = [s[0] for s in sections]
    rules, seen, families, members = [], set(), [], []
    taken = flavours()

    def add(group, rule):
        if rule not in seen:
            seen.add(rule)
            rules.append((group, rule))

    for group, names, real in runs:
        for name in names:
            address = where.get(name)
            if address is None:
                continue
            i = bisect.bisect_right(starts, address) - 1
            if i < 0:
                continue
            start, size, section, path = sections[i]
            if address >= start + size:
                continue
            member = member_of(path)
            v = VARIANT.match(member[1]) if member and member[0] == 'libc.a' else None
            if v and not real:
                if v.group('family') not in families:
                    families.append(v.group('family'))
                    for flavour in taken:
                        add(group, '*libc.a:%s-%s*.o(.text .text.*)' % (v.group('family'), flavour))
                continue
            add(group, rule_for(section, path))
            if member and member not in [m for _, m in members]:
                members.append((group, member))
    return rules, members


def write(rules, members, constants=(), variables=((), ())):
    # The rules of /A go last, next to the exit code after them; its constants, the
    # program's own among them, last too, next to the unwind tables it reads at start.
    order = {'interactive': 0, 'list': 1, 'unattended': 2}
    code = [r for _, r in sorted(rules, key=lambda gr: order[gr[0]])]
    first_unattended = len([1 for g, _ in members if g != 'unattended'])
    members = [m for _, m in sorted(members, key=lambda gm: order[gm[0]])]
    with open(OUT, 'w') as out:
        out.write('/* Written by bench/hot_text.py: the code that an interactive start, --list and\n'
                  '   /A run, gathered at the end of the code in that order, and the constants\n'
                  '   of the program and those the runs touch at the end of the constants:\n'
                  '   fewer pages to map at each start. */\n')
        out.write('SECTIONS\n{\n  .text.hot :\n  {\n')
        for rule in code:
            out.write('    %s\n' % rule)
        out.write('  }\n}\nINSERT AFTER .text;\n\n')
        out.write('SECTIONS\n{\n  .rodata.hot :\n  {\n')
        out.write('    *.ltrans.o(.rodata .rodata.*)\n')
        for rule in constants:
            out.write('    %s\n' % rule)
        out.write('  }\n}\nINSERT AFTER .rodata;\n')
        data, zeroed = variables
        if data:
            out.write('\nSECTIONS\n{\n  .data.hot :\n  {\n')
            for rule in data:
                out.write('    %s\n' % rule)
            out.write('  }\n}\nINSERT AFTER .data;\n')
        if zeroed:
            out.write('\nSECTIONS\n{\n  .bss.hot :\n  {\n')
            for rule in zeroed:
                out.write('    %s\n' % rule)
            out.write('  }\n}\nINSERT BEFORE .bss;\n')


def text_ranges(binary):
    """(start, end) of the .text, .text.hot, .rodata, .data and .bss sections."""
    ranges = {}
    out = subprocess.run(['readelf', '-SW', binary], capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = re.search(r'\s(\.text(?:\.hot)?|\.rodata|\.data|\.bss)\s+(?:PROGBITS|NOBITS)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)', line)
        if m:
            start = int(m.group(2), 16)
            ranges[m.group(1)] = (start, start + int(m.group(3), 16))
    return ranges


# A variable larger than this stays where it is: a run touches a few of its pages, and
# among the gathered ones it would part the others.
LARGEST_VARIABLE = 16384


def faulting_functions(binary, map_path):
    """Functions in the rest of the code that real runs of /A and --list fault in, rules
    for the constants they fault in outside the gathered ones, and rules for the
    variables (data, zeroed data) they fault in outside the gathered ones."""
    if not shutil.which('perf'):
        return [], [], ([], [])
    ranges = text_ranges(binary)
    cold = ranges.get('.text')
    constants = ranges.get('.rodata')
    if not cold:
        return [], [], ([], [])
    names, rules = [], []
    sections = map_sections(map_path, '.rodata')
    starts = [s[0] for s in sections]
    variables = []
    for kind in ('.data', '.bss'):
        found = [s for s in map_sections(map_path, kind) if s[1] <= LARGEST_VARIABLE]
        variables.append((ranges.get(kind), found, [s[0] for s in found], []))
    work = tempfile.mkdtemp(prefix='hot-text.')
    try:
        copy = os.path.join(work, 'voltally')
        shutil.copy(binary, copy)
        for _, args, setting in RUNS:
            data = os.path.join(work, 'perf.data')
            env, cwd = prepared(work, setting)
            subprocess.run(['perf', 'record', '-q', '-e', 'page-faults', '-c', '1', '-d', '-o', data, copy] + args,
                           cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            script = subprocess.run(['perf', 'script', '-i', data, '-F', 'addr,sym', '--no-demangle'],
                                    capture_output=True, text=True).stdout
            for line in script.splitlines():
                parts = line.split()
                if len(parts) < 2:
                    continue
                address = int(parts[0], 16)
                if parts[1] != '[unknown]' and cold[0] <= address < cold[1]:
                    names.append(parts[1])
                if constants and constants[0] <= address < constants[1]:
                    i = bisect.bisect_right(starts, address) - 1
                    if i >= 0 and address < sections[i][0] + sections[i][1]:
                        rule = rule_for(sections[i][2], sections[i][3])
                        if rule not in rules:
                            rules.append(rule)
                for span, found, found_starts, taken in variables:
                    if not span or not span[0] <= address < span[1]:
                        continue
                    i = bisect.bisect_right(found_starts, address) - 1
                    if i >= 0 and address < found[i][0] + found[i][1]:
                        rule = rule_for(found[i][2], found[i][3])
                        if rule not in taken:
                            taken.append(rule)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return names, rules, (variables[0][3], variables[1][3])


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ('-h', '--help'):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    binary = os.path.join(build, 'voltally')
    map_path = os.path.join(build, 'voltally.map')
    for tool in ('valgrind', 'callgrind_annotate', 'nm', 'readelf', 'cmake'):
        if not shutil.which(tool):
            sys.exit('hot_text.py: needs %s' % tool)
    if not os.path.exists(map_path):
        sys.exit('hot_text.py: no %s: build Release first' % map_path)
    work = tempfile.mkdtemp(prefix='hot-text.')
    try:
        # From a copy in the temporary directory: the store and the history go beside it.
        copy = os.path.join(work, 'voltally')
        shutil.copy(binary, copy)
        runs = [('unattended', EXTRA, True)]
        for group, args, setting in RUNS:
            runs.append((group, executed(copy, args, work, setting=setting), False))
        if shutil.which('tmux'):
            runs.append(('interactive', executed(copy, [], work, interactive=True), False))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    constants = []
    data, zeroed = [], []
    write(*layout(binary, map_path, runs))
    for _ in range(10):
        subprocess.run(['cmake', '--build', build, '--target', 'voltally'], check=True,
                       stdout=subprocess.DEVNULL)
        missed, more, (more_data, more_zeroed) = faulting_functions(binary, map_path)
        more = [r for r in more if r not in constants]
        more_data = [r for r in more_data if r not in data]
        more_zeroed = [r for r in more_zeroed if r not in zeroed]
        if not missed and not more and not more_data and not more_zeroed:
            break
        runs.append(('unattended', missed, True))
        constants += more
        data += more_data
        zeroed += more_zeroed
        write(*layout(binary, map_path, runs), constants, (data, zeroed))
    else:
        subprocess.run(['cmake', '--build', build, '--target', 'voltally'], check=True,
                       stdout=subprocess.DEVNULL)
    rules, _ = layout(binary, map_path, runs)
    print('hot_text.py: %d code sections, the program\'s constants with %d more, and %d + %d '
          'variables in %s' % (len(rules), len(constants), len(data), len(zeroed), OUT))


if __name__ == '__main__':
    main()
