"""Rows of the benchmark table: reading what each benchmark prints, and
printing all rows as one table (figure, value, target, ratio, verdict).

Rows live in a tab-separated file that every step appends to:
  report.py parse <kind> <rows-file> <output-file>...
      kind: storage, engine, http, desktop, soak; several output files of
      one kind are runs of the same benchmark and give medians
  report.py print <rows-file>
"""
import re
import statistics
import sys


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def number(value, unit=''):
    if value is None:
        return 'n/a'
    if abs(value) >= 100:
        text = '%.0f' % value
    elif abs(value) >= 10:
        text = '%.1f' % value
    else:
        text = '%.2f' % value
    return text + (' ' + unit if unit else '')


def verdict(value, op, limit):
    """'met' or 'MISSED' for value op limit; empty when there is no value."""
    if value is None or limit is None:
        return ''
    ok = {'<=': value <= limit, '<': value < limit, '>=': value >= limit, '>': value > limit}[op]
    return 'met' if ok else 'MISSED'


class Rows:
    def __init__(self, path):
        self.path = path

    def add(self, figure, value='', target='', ratio=None, result=''):
        ratio_text = '' if ratio is None else '%.2f' % ratio
        fields = [figure, value, target, ratio_text, result]
        with open(self.path, 'a', encoding='utf-8') as out:
            out.write('\t'.join(f.replace('\t', ' ').replace('\n', ' ') for f in fields) + '\n')

    def section(self, title):
        self.add('## ' + title)


def ratio(a, b):
    return a / b if a is not None and b else None


def search(pattern, text, group=1):
    m = re.search(pattern, text, re.M)
    return float(m.group(group)) if m else None


def parse_storage(rows, texts):
    rows.section('Item-file store (storage_bench)')
    names = ['load vs plain read', 'UpdateFile vs plain write+fsync', 'UpdateFile vs plain write (no fsync)',
             'ReadString, 10x sections vs 1x']
    for name in names:
        pattern = r'^' + re.escape(name) + r'\s+([\d.]+)(\w+)\s+([\d.]+)\w+\s+([\d.]+)\s+(\S+)$'
        found = [re.search(pattern, t, re.M) for t in texts]
        found = [m for m in found if m]
        if not found:
            rows.add(name, 'not printed')
            continue
        unit, target = found[0].group(2), found[0].group(5)
        value = median([float(m.group(1)) for m in found])
        base = median([float(m.group(3)) for m in found])
        r = median([float(m.group(4)) for m in found])
        limit = float(target[2:]) if target.startswith('<=') else None
        shown_target = (target + 'x the plain figure') if limit else target
        rows.add('%s (plain %s)' % (name, number(base, unit)), number(value, unit), shown_target, r,
                 verdict(r, '<=', limit))


def parse_engine(rows, texts):
    rows.section('Engine, items with a check that does nothing (engine_bench)')
    text = texts[0]
    head = re.search(r'^(\d+) items, Interval 1, (\d+) s', text, re.M)
    seconds = int(head.group(2)) if head else 30
    checks_min = median([search(r'^checks per item \(min\)\s+(\d+)', t) for t in texts])
    # 28 in 30 s, scaled to the length of the run.
    want = round(28 * seconds / 30)
    rows.add('checks per item in %d s (fewest)' % seconds, number(checks_min), '>= %d' % want,
             ratio(checks_min, want), verdict(checks_min, '>=', want))
    rows.add('checks per item (mean)', number(median([search(r'^checks per item \(mean\)\s+([\d.]+)', t)
                                                      for t in texts])))
    rows.add('engine CPU per check', number(median([search(r'^engine CPU per check\s+([\d.]+)us', t)
                                                    for t in texts]), 'us'))
    mem = median([search(r'^resident memory per running item\s+(-?[\d.]+)KiB', t) for t in texts])
    rows.add('resident memory per running item', number(mem, 'KiB'), '<= 64 KiB', ratio(mem, 64),
             verdict(mem, '<=', 64))


def parse_http(rows, texts):
    rows.section('HTTP items on their workers beside a plain libcurl loop (http_bench)')
    head = re.search(r'^items (\d+), (\d+) s', texts[0], re.M)
    items, seconds = (int(head.group(1)), int(head.group(2))) if head else (0, 60)
    fewest = median([search(r'^checks per item: min (\d+)', t) for t in texts])
    # At least 55 checks in 60 s, scaled to the length of the run.
    want = int(55 * seconds / 60)
    rows.add('checks per item in %d s, %d items (fewest)' % (seconds, items), number(fewest), '>= %d' % want,
             ratio(fewest, want), verdict(fewest, '>=', want))
    items_cpu = median([search(r'^CPU per check, items:\s+([\d.]+) us', t) for t in texts])
    beside = median([search(r'^CPU per request, plain loop beside them:\s+([\d.]+) us', t) for t in texts])
    alone = median([search(r'^CPU per request, plain loop alone:\s+([\d.]+) us', t) for t in texts])
    rows.add('CPU per check, items', number(items_cpu, 'us'))
    r = median([search(r'ratio items / plain beside: ([\d.]+)', t) for t in texts])
    rows.add('CPU per request, plain loop beside the items', number(beside, 'us'), 'items <= 1.3x', r,
             verdict(r, '<=', 1.3))
    r = median([search(r'items / plain alone: ([\d.]+)', t) for t in texts])
    rows.add('CPU per request, plain loop alone', number(alone, 'us'), 'items <= 1.3x', r, verdict(r, '<=', 1.3))
    failed = sum(int(search(r'\((\d+) of \d+ checks failed\)', t) or 0) for t in texts)
    rows.add('failed checks (all runs)', str(failed), '0', None, 'met' if failed == 0 else 'MISSED')


def parse_desktop(rows, texts):
    rows.section('Desktop main window under load (desktop_bench)')
    text = texts[0]
    head = re.search(r'^items (\d+), running (\d+), seconds (\d+)', text, re.M)
    if head:
        rows.add('items listed / running at Interval 1', '%s / %s' % (head.group(1), head.group(2)))
    rows.add('window built in', number(median([search(r'^window built in ([\d.]+) ms', t) for t in texts]), 'ms'))
    rows.add('status calls served', number(median([search(r'^status calls served: ([\d.]+)', t) for t in texts]),
                                           '/s'))
    block = median([search(r'^longest event-loop block: ([\d.]+) ms', t) for t in texts])
    rows.add('longest event-loop block', number(block, 'ms'), '<= 50 ms', ratio(block, 50), verdict(block, '<=', 50))
    rows.add('main thread CPU', number(median([search(r'^main thread CPU: ([\d.]+) %', t) for t in texts]),
                                       '% of a core'))


def parse_soak(rows, texts):
    text = texts[0]
    head = re.search(r'^soak: (\d+) items, (\d+) minutes', text, re.M)
    rows.section('HalvorixService soak (service_soak.sh%s)' %
                 (', %s items, %s min' % (head.group(1), head.group(2)) if head else ''))
    samples = [(int(m.group(2)), int(m.group(3))) for m in re.finditer(r'^(\d+)\s+(\d+)\s+(\d+)\s*$', text, re.M)]
    if len(samples) >= 2:
        rss = 100.0 * (samples[-1][0] - samples[0][0]) / samples[0][0]
        fds = 100.0 * (samples[-1][1] - samples[0][1]) / samples[0][1]
        rows.add('resident memory, growth after minute 1', '%+.1f %% (%d KiB)' % (rss, samples[-1][0]), '< 5 %',
                 None, verdict(rss, '<', 5))
        rows.add('open descriptors, growth after minute 1', '%+.1f %% (%d)' % (fds, samples[-1][1]), '< 5 %',
                 None, verdict(fds, '<', 5))
    else:
        rows.add('resident memory and descriptors', 'too few samples')
    m = re.search(r'fewest checks logged by one item: (\d+) \(of about (\d+) possible\); error lines: (\d+)', text)
    if m:
        fewest, possible, errors = (int(g) for g in m.groups())
        # Interval 1 plus the check's own time: nine of ten possible is a healthy item.
        rows.add('fewest checks logged by one item', '%d of ~%d' % (fewest, possible), '>= 0.9x possible',
                 fewest / possible, verdict(fewest, '>=', 0.9 * possible))
        rows.add('error lines in the logs', str(errors))
    else:
        rows.add('fewest checks logged by one item', 'not printed')


PARSERS = {'storage': parse_storage, 'engine': parse_engine, 'http': parse_http, 'desktop': parse_desktop,
           'soak': parse_soak}


def print_table(path):
    lines = [(line.rstrip('\n').split('\t') + [''] * 5)[:5] for line in open(path, encoding='utf-8')
             if line.strip()]
    header = ['figure', 'value', 'target', 'ratio', '']
    widths = [max([len(header[i])] + [len(f[i]) for f in lines if not f[0].startswith('## ')]) for i in range(5)]
    rule = '-' * (sum(widths) + 8)

    def show(fields):
        print('%-*s  %*s  %-*s  %*s  %s' % (widths[0], fields[0], widths[1], fields[1], widths[2], fields[2],
                                           widths[3], fields[3], fields[4]))

    show(header)
    for fields in lines:
        if fields[0].startswith('## '):
            print(rule)
            print(fields[0][3:])
        else:
            show(fields)
    print(rule)
    missed = sum(1 for f in lines if f[4] == 'MISSED')
    met = sum(1 for f in lines if f[4] == 'met')
    print('targets met: %d, missed: %d' % (met, missed))


def main(argv):
    if len(argv) >= 4 and argv[1] == 'parse' and argv[2] in PARSERS:
        texts = [open(p, encoding='utf-8', errors='replace').read() for p in argv[4:]]
        texts = [t for t in texts if t.strip()]
        rows = Rows(argv[3])
        if texts:
            PARSERS[argv[2]](rows, texts)
        return 0
    if len(argv) == 3 and argv[1] == 'print':
        print_table(argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
