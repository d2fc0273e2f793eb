"""Halvorix's checks beside the tools a user would pick instead, against the
same local servers in the same run: Prometheus blackbox_exporter (HTTP, DNS
and ICMP probes) and monitoring-plugins (one process per check). For each
check type it measures CPU and wall time per check and memory per monitored
target, several runs interleaved, and appends the medians to the rows file
of report.py. Also the accuracy of the time taken against a server that
answers after a known delay.

The servers run on one CPU, the tool being measured on another. All traffic
stays on loopback; every loop ends at its count or its deadline.

  compare.py --build <build-folder> --work <scratch-folder> --rows <file> [--quick]
"""
import argparse
import http.client
import os
import re
import signal
import socket
import statistics
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.dont_write_bytecode = True  # keeps the source folder clean
from report import Rows, median, number, verdict  # noqa: E402

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
PYTHON = '/usr/bin/python3' if os.path.exists('/usr/bin/python3') else 'python3'
PLUGINS = Path('/usr/lib/nagios/plugins')
EXPORTER = 'prometheus-blackbox-exporter'
DELAY_MS = 200
DNS_NAME, DNS_ADDRESS = 'www.zone.test', '192.0.2.10'

FULL = dict(runs=5, checks=2000, probes=500, plugin_checks=200, items=100, item_seconds=3, timed=20)
QUICK = dict(runs=1, checks=300, probes=100, plugin_checks=30, items=50, item_seconds=2, timed=5)

CPUS = sorted(os.sched_getaffinity(0))
PINNED = len(CPUS) >= 2
SERVER_CPU, TOOL_CPU = (CPUS[0], CPUS[1]) if PINNED else (CPUS[0], CPUS[0])


def on_cpu(argv, cpu):
    return ['taskset', '-c', str(cpu)] + list(argv) if PINNED else list(argv)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_tcp(port, host='127.0.0.1', seconds=20):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection((host, port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def can_bind(address, kind):
    with socket.socket(socket.AF_INET, kind) as s:
        try:
            s.bind((address, 53))
            return True
        except OSError:
            return False


def free_dns_address():
    # The DNS check always asks port 53, so the server gets an address of its own.
    for i in range(200):
        n = os.getpid() + i * 7919
        address = '127.54.%d.%d' % (n // 250 % 250 + 1, n % 250 + 2)
        if can_bind(address, socket.SOCK_DGRAM) and can_bind(address, socket.SOCK_STREAM):
            return address
    raise RuntimeError('no free loopback address for the DNS server')


class Process:
    """A program this script started, in a process group of its own."""

    def __init__(self, argv, log, cpu):
        self.log = log
        with open(log, 'ab') as out:
            self.proc = subprocess.Popen(on_cpu(argv, cpu), stdout=out, stderr=subprocess.STDOUT,
                                         stdin=subprocess.DEVNULL, start_new_session=True)

    @property
    def pid(self):
        return self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        if self.proc.poll() is not None:
            return
        os.killpg(self.proc.pid, signal.SIGTERM)
        try:
            self.proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(5)


class Servers:
    """nginx, dnsmasq, aiosmtpd, pyftpdlib, dovecot and the delaying HTTP
    server, all on loopback and on the server CPU."""

    def __init__(self, work):
        self.work = work
        self.processes = []
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _run(self, name, argv, port=None, host='127.0.0.1'):
        p = Process(argv, self.work / (name + '.log'), SERVER_CPU)
        self.processes.append(p)
        if port is not None and not wait_tcp(port, host):
            raise RuntimeError('%s did not listen on %s:%d; see %s' % (name, host, port, p.log))
        return p

    def _start(self):
        w = self.work
        www = w / 'www'
        www.mkdir(parents=True, exist_ok=True)
        (www / 'index.html').write_text('<html><body>' + '.' * 600 + 'Welcome</body></html>\n')
        self.http_port = free_port()
        nginx = w / 'nginx'
        (nginx / 'temp').mkdir(parents=True, exist_ok=True)
        (nginx / 'nginx.conf').write_text(
            'daemon off;\n' + ('user root;\n' if os.geteuid() == 0 else '') +
            'worker_processes 1;\npid %(d)s/nginx.pid;\nerror_log %(d)s/error.log warn;\n'
            'events { worker_connections 4096; }\n'
            'http {\n  access_log off;\n  default_type text/plain;\n'
            '  client_body_temp_path %(d)s/temp/body;\n  proxy_temp_path %(d)s/temp/proxy;\n'
            '  fastcgi_temp_path %(d)s/temp/fastcgi;\n  uwsgi_temp_path %(d)s/temp/uwsgi;\n'
            '  scgi_temp_path %(d)s/temp/scgi;\n'
            '  server {\n    listen 127.0.0.1:%(port)d;\n    root %(www)s;\n  }\n}\n'
            % dict(d=nginx, port=self.http_port, www=www))
        self._run('nginx', ['nginx', '-p', str(nginx) + '/', '-c', str(nginx / 'nginx.conf'),
                            '-e', str(nginx / 'error.log')], self.http_port)

        self.dns = free_dns_address()
        self._run('dnsmasq', ['dnsmasq', '--keep-in-foreground', '--conf-file=/dev/null', '--no-resolv',
                              '--no-hosts', '--pid-file=', '--user=root', '--bind-interfaces',
                              '--listen-address=' + self.dns, '--port=53', '--cache-size=0', '--log-facility=-',
                              # Authoritative for the zone, so that the AAAA query of nslookup
                              # gets an empty answer rather than a refusal.
                              '--auth-server=ns1.zone.test,' + self.dns, '--auth-zone=zone.test',
                              '--host-record=%s,%s' % (DNS_NAME, DNS_ADDRESS)], 53, self.dns)

        self.smtp_port = free_port()
        self._run('smtp', [PYTHON, str(ROOT / 'tests/support/smtp_peer.py'), '--port', str(self.smtp_port),
                           '--maildir', str(w / 'mail')], self.smtp_port)

        self.ftp_port = free_port()
        (w / 'ftp-home').mkdir(exist_ok=True)
        self._run('ftp', [PYTHON, str(HERE / 'ftp_server.py'), str(self.ftp_port), str(w / 'ftp-home')],
                  self.ftp_port)

        self.pop3_port = free_port()
        self._run('dovecot', ['dovecot', '-F', '-c', self._dovecot_config()], self.pop3_port)

        self.delay_port = free_port()
        self.delay_log = w / 'delay-times.txt'
        self.delay_log.write_text('')
        self._run('delay', [PYTHON, str(HERE / 'delay_server.py'), str(self.delay_port), str(DELAY_MS),
                            str(self.delay_log)], self.delay_port)

    def _dovecot_config(self):
        d = self.work / 'pop3'
        for sub in ('run', 'mail', 'home'):
            (d / sub).mkdir(parents=True, exist_ok=True)
        # Dovecot refuses to serve mail as root, so root hands the mail folders to nobody.
        as_root = os.getuid() == 0
        uid, gid = ('65534', '65534') if as_root else (str(os.getuid()), str(os.getgid()))
        for path in (d, d / 'mail', d / 'home'):
            os.chmod(path, 0o777)
        os.chmod(self.work, 0o755)
        (d / 'passwd').write_text('bench:{PLAIN}bench\n')
        text = ('protocols = pop3\nlisten = 127.0.0.1\nssl = no\ndisable_plaintext_auth = no\n'
                'auth_mechanisms = plain\nauth_failure_delay = 0\n'
                'base_dir = %(d)s/run\nstate_dir = %(d)s/run\nlog_path = %(d)s/dovecot.log\n'
                'passdb {\n  driver = passwd-file\n  args = scheme=PLAIN username_format=%%u %(d)s/passwd\n}\n'
                'userdb {\n  driver = static\n  args = uid=%(uid)s gid=%(gid)s home=%(d)s/home/%%u\n}\n'
                'mail_location = maildir:%(d)s/mail/%%u\n'
                'service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = %(port)d\n  }\n}\n'
                'service imap-login {\n  chroot =\n}\nservice anvil {\n  chroot =\n}\n'
                % dict(d=d, uid=uid, gid=gid, port=self.pop3_port))
        if not as_root:
            user = os.environ.get('USER', 'nobody')
            text += 'default_internal_user = %s\ndefault_login_user = %s\n' % (user, user)
        (d / 'dovecot.conf').write_text(text)
        return str(d / 'dovecot.conf')

    def check_alive(self):
        dead = [p.log for p in self.processes if not p.alive()]
        if dead:
            raise RuntimeError('a server ended during the run; see %s' % ', '.join(map(str, dead)))

    def stop(self):
        for p in reversed(self.processes):
            p.stop()


def parse_fields(text):
    fields = {}
    for line in text.splitlines():
        key, sep, value = line.partition(': ')
        if sep:
            fields.setdefault(key, value)
    return fields


class Ours:
    def __init__(self, build):
        self.exe = str(build / 'bench' / 'check_bench')

    def run(self, argv, seconds):
        done = subprocess.run(on_cpu([self.exe] + argv, TOOL_CPU), capture_output=True, text=True,
                              timeout=seconds)
        if done.returncode != 0:
            raise RuntimeError('check_bench %s failed: %s%s' % (' '.join(argv[:2]), done.stdout, done.stderr))
        return done.stdout

    def checks(self, service_type, checks, items, item_seconds, settings):
        out = parse_fields(self.run(['checks', str(service_type), str(checks), str(items), str(item_seconds)] +
                                    ['%s=%s' % kv for kv in settings.items()], 300))
        return dict(cpu=float(out['cpu_per_check_us']), wall=float(out['wall_per_check_us']),
                    mem=float(out['memory_per_item_kib']), failed=int(out['failed']),
                    note=out.get('first failure', ''))

    def plain_curl(self, url, keyword, checks):
        out = parse_fields(self.run(['curl', url, keyword, str(checks)], 300))
        return dict(cpu=float(out['cpu_per_check_us']), wall=float(out['wall_per_check_us']),
                    failed=int(out['failed']), note=out.get('first failure', ''))

    def time_taken(self, checks, url):
        out = self.run(['timetaken', str(checks), 'Host=' + url, 'http_Method=1', 'http_ShouldContain=1',
                        'http_Keyword=Welcome'], 120)
        return [float(v) for v in re.findall(r'^time_taken_ms: (\d+)$', out, re.M)], \
            re.findall(r'^failed: (.*)$', out, re.M)


def proc_cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rpartition(')')[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def proc_rss_kib(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmRSS:'):
                return int(line.split()[1])
    return 0


class Exporter:
    """A blackbox_exporter of this run on loopback, on the tool CPU."""

    def __init__(self, work):
        self.port = free_port()
        self.process = Process([EXPORTER, '--config.file=' + str(HERE / 'blackbox.yml'),
                                '--web.listen-address=127.0.0.1:%d' % self.port, '--log.level=error'],
                               work / 'blackbox.log', TOOL_CPU)
        if not wait_tcp(self.port):
            self.process.stop()
            raise RuntimeError('blackbox_exporter did not start; see %s' % self.process.log)

    def connect(self):
        return http.client.HTTPConnection('127.0.0.1', self.port, timeout=15)

    @staticmethod
    def probe(conn, module, target):
        conn.request('GET', '/probe?module=%s&target=%s' % (module, target))
        body = conn.getresponse().read().decode('utf-8', 'replace')
        ok = re.search(r'^probe_success 1$', body, re.M) is not None
        m = re.search(r'^probe_duration_seconds (\S+)$', body, re.M)
        return ok, float(m.group(1)) if m else None, body

    def stop(self):
        self.process.stop()


def measure_exporter(work, module, target, probes, targets, seconds):
    """CPU and wall per probe over sequential probes, then the memory that
    many targets add when each is probed once a second, on a fresh exporter."""
    exporter = Exporter(work)
    try:
        pid = exporter.process.pid
        conn = exporter.connect()
        note = ''
        for _ in range(20):
            ok, _, body = exporter.probe(conn, module, target)
            if not ok and not note:
                note = 'probe failed: ' + ' '.join(l for l in body.splitlines() if not l.startswith('#'))[:200]
        cpu0 = proc_cpu_seconds(pid)
        durations, failed, done = [], 0, 0
        deadline = time.monotonic() + 120
        while done < probes and time.monotonic() < deadline:
            ok, duration, _ = exporter.probe(conn, module, target)
            done += 1
            failed += 0 if ok else 1
            if duration is not None:
                durations.append(duration)
        cpu = proc_cpu_seconds(pid) - cpu0
        conn.close()

        base = proc_rss_kib(pid)
        peak = [base]
        stop = threading.Event()

        def target_loop(offset):
            c = exporter.connect()
            start = time.monotonic() + offset
            n = 0
            while not stop.is_set():
                wait = start + n - time.monotonic()
                if wait > 0 and stop.wait(wait):
                    break
                exporter.probe(c, module, target)
                n += 1
            c.close()

        threads = [threading.Thread(target=target_loop, args=(i / targets,)) for i in range(targets)]
        for t in threads:
            t.start()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.1)
            peak.append(proc_rss_kib(pid))
        stop.set()
        for t in threads:
            t.join(20)
        return dict(cpu=cpu / max(done, 1) * 1e6, wall=statistics.mean(durations) * 1e6 if durations else None,
                    mem=(max(peak) - base) / targets, failed=failed, note=note)
    finally:
        exporter.stop()


def plugin_peak_kib(argv, runs=3):
    """Peak resident memory of one check process and what it waits for.
    A child of this interpreter would carry the interpreter's own peak in
    its figure (the kernel keeps the high-water mark across exec), so GNU
    time, a small program, starts the check instead."""
    peak = 0
    for _ in range(runs):
        done = subprocess.run(on_cpu(['/usr/bin/time', '-f', 'peak_kib %M'] + argv, TOOL_CPU),
                              capture_output=True, text=True, timeout=30)
        m = re.search(r'^peak_kib (\d+)$', done.stderr, re.M)
        if m:
            peak = max(peak, int(m.group(1)))
    return float(peak) if peak else None


def measure_plugin(argv, checks):
    """CPU of each check process (with whatever it starts and waits for),
    its wall time from start to exit, and its peak resident memory."""
    argv = [str(PLUGINS / argv[0])] + argv[1:]
    first = subprocess.run(on_cpu(argv, TOOL_CPU), capture_output=True, text=True, timeout=30)
    note = '' if first.returncode == 0 else 'exit %d: %s' % (first.returncode, first.stdout.strip()[:200])
    mem = plugin_peak_kib(argv)
    env = dict(os.environ, LC_ALL='C')
    actions = [(os.POSIX_SPAWN_OPEN, 0, '/dev/null', os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, '/dev/null', os.O_WRONLY, 0),
               (os.POSIX_SPAWN_DUP2, 1, 2)]
    cpu = wall = 0.0
    failed = done = 0
    os.sched_setaffinity(0, {TOOL_CPU})
    try:
        deadline = time.monotonic() + 120
        while done < checks and time.monotonic() < deadline:
            t0 = time.perf_counter()
            pid = os.posix_spawn(argv[0], argv, env, file_actions=actions)
            _, status, usage = os.wait4(pid, 0)
            wall += time.perf_counter() - t0
            cpu += usage.ru_utime + usage.ru_stime
            failed += 0 if os.waitstatus_to_exitcode(status) == 0 else 1
            done += 1
    finally:
        os.sched_setaffinity(0, {SERVER_CPU})
    return dict(cpu=cpu / max(done, 1) * 1e6, wall=wall / max(done, 1) * 1e6, mem=mem, failed=failed, note=note)


def read_delay_times(path, start, count):
    deadline = time.monotonic() + 5
    while True:
        lines = path.read_text().split()
        if len(lines) >= start + count or time.monotonic() > deadline:
            return [float(v) for v in lines[start:start + count]], len(lines)
        time.sleep(0.05)


class Kind:
    def __init__(self, name, service_type, settings, plugin, module=None, target=None, plain=False, share=1.0,
                 plugin_share=1.0):
        self.name, self.service_type, self.settings = name, service_type, settings
        self.plugin, self.module, self.target, self.plain = plugin, module, target, plain
        # The share of the usual number of checks: a server that takes long
        # to answer gets fewer, so that every type takes seconds, not minutes.
        self.share, self.plugin_share = share, plugin_share


def kinds(s):
    url = 'http://127.0.0.1:%d/index.html' % s.http_port
    return [
        Kind('HTTP', 0, {'Host': url, 'http_Method': '1', 'http_ShouldContain': '1', 'http_Keyword': 'Welcome'},
             ['check_http', '-H', '127.0.0.1', '-p', str(s.http_port), '-u', '/index.html', '-s', 'Welcome',
              '-t', '10'], 'http_2xx', url, plain=True),
        Kind('DNS', 6, {'Host': s.dns, 'dns_DomainName': DNS_NAME, 'dns_QueryType': '0',
                        'dns_Keyword': DNS_ADDRESS},
             # check_dns runs nslookup, which takes tens of milliseconds.
             ['check_dns', '-H', DNS_NAME, '-s', s.dns, '-a', DNS_ADDRESS, '-t', '10'], 'dns', s.dns,
             plugin_share=0.5),
        Kind('ICMP', 5, {'Host': '127.0.0.1'},
             ['check_icmp', '-H', '127.0.0.1', '-n', '1', '-t', '10'], 'icmp', '127.0.0.1'),
        Kind('SMTP', 3, {'Host': '127.0.0.1', 'smtp_Port': str(s.smtp_port)},
             ['check_smtp', '-H', '127.0.0.1', '-p', str(s.smtp_port), '-t', '10'], share=0.5),
        Kind('FTP', 2, {'Host': '127.0.0.1', 'ftp_Port': str(s.ftp_port)},
             ['check_ftp', '-H', '127.0.0.1', '-p', str(s.ftp_port), '-t', '10'], share=0.5),
        Kind('POP3', 4, {'Host': '127.0.0.1', 'pop3_Port': str(s.pop3_port)},
             # dovecot starts a login process for every connection.
             ['check_pop', '-H', '127.0.0.1', '-p', str(s.pop3_port), '-t', '10'], share=0.1, plugin_share=0.5),
    ]


def collect(results, key, figures):
    results.setdefault(key, []).append(figures)


def med(results, key, field):
    return median([r[field] for r in results.get(key, []) if r.get(field) is not None])


def write_rows(rows, results, all_kinds, cfg):
    cpu_unit = 'us'
    for k in all_kinds:
        rows.section('%s check, Halvorix beside the alternatives (medians of %d runs)' % (k.name, cfg['runs']))
        ours = ('ours', k.name)
        peers = []
        if k.plain:
            peers.append((('plain', k.name), 'plain libcurl loop, fresh handle', 1.3, '<='))
        if k.module:
            peers.append((('blackbox', k.name), 'blackbox_exporter probe', 0.2, '<='))
        peers.append((('plugin', k.name), k.plugin[0], 1.0, '<'))
        for field, title, unit in (('cpu', 'CPU per check', cpu_unit), ('wall', 'wall time per check', 'ms'),
                                   ('mem', 'memory per monitored target', 'KiB')):
            scale = 1e-3 if unit == 'ms' else 1.0
            value = med(results, ours, field)
            rows.add('%s, Halvorix' % title, number(value * scale if value is not None else None, unit))
            for key, name, limit, op in peers:
                theirs = med(results, key, field)
                if theirs is None:
                    continue
                r = value / theirs if value is not None and theirs else None
                target, result = '', ''
                if field == 'cpu':
                    target = 'Halvorix %s %gx' % (op, limit)
                    result = verdict(r, op, limit)
                rows.add('%s, %s' % (title, name), number(theirs * scale, unit), target, r, result)
        for key, name in [(ours, 'Halvorix')] + [(p[0], p[1]) for p in peers]:
            failed = sum(r['failed'] for r in results.get(key, []))
            notes = {r['note'] for r in results.get(key, []) if r.get('note')}
            if failed or notes:
                rows.add('failed checks, %s' % name, str(failed), '', None, '; '.join(sorted(notes))[:160])
    notes = results.get('notes', [])
    if notes:
        rows.section('Notes on the comparison')
        for n in notes:
            rows.add(n)


def write_timing_rows(rows, timing, cfg):
    rows.section('Time taken against a server that answers after %d ms (%d checks x %d runs)'
                 % (DELAY_MS, cfg['timed'], cfg['runs']))
    server = median(timing['server'])
    rows.add('server-side handling time (median)', number(server, 'ms'))
    for key, title in (('ours', 'Halvorix TimeTaken'), ('blackbox', 'blackbox_exporter probe_duration_seconds')):
        diffs = timing[key]
        if not diffs:
            rows.add(title, 'no figures')
            continue
        d = median(diffs)
        target = '|diff| <= 1 ms' if key == 'ours' else ''
        rows.add('%s minus server time (median)' % title, '%+.2f ms' % d, target, None,
                 verdict(abs(d), '<=', 1.0) if key == 'ours' else '')
        rows.add('%s minus server time (range)' % title,
                 '%+.2f .. %+.2f ms' % (min(diffs), max(diffs)))
    if timing['failed']:
        rows.add('failed timed checks', str(len(timing['failed'])), '', None, timing['failed'][0][:160])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', required=True, type=Path)
    parser.add_argument('--work', required=True, type=Path)
    parser.add_argument('--rows', required=True)
    parser.add_argument('--quick', action='store_true')
    args = parser.parse_args()
    cfg = QUICK if args.quick else FULL
    args.work.mkdir(parents=True, exist_ok=True)
    # This script drives the exporter; it belongs with the servers.
    os.sched_setaffinity(0, {SERVER_CPU})
    ours = Ours(args.build)
    rows = Rows(args.rows)
    results = {'notes': []}
    if not PINNED:
        results['notes'].append('one CPU only: servers and tools share it, figures are not pinned')
    timing = {'ours': [], 'blackbox': [], 'server': [], 'failed': []}
    servers = Servers(args.work)
    try:
        all_kinds = kinds(servers)
        for run in range(cfg['runs']):
            print('comparison run %d of %d' % (run + 1, cfg['runs']), flush=True)
            for k in all_kinds:
                checks = max(10, int(cfg['checks'] * k.share))
                collect(results, ('ours', k.name),
                        ours.checks(k.service_type, checks, cfg['items'], cfg['item_seconds'], k.settings))
                if k.plain:
                    collect(results, ('plain', k.name), ours.plain_curl(k.settings['Host'], 'Welcome', checks))
                if k.module:
                    collect(results, ('blackbox', k.name),
                            measure_exporter(args.work, k.module, k.target, cfg['probes'], cfg['items'],
                                             cfg['item_seconds']))
                collect(results, ('plugin', k.name),
                        measure_plugin(k.plugin, max(10, int(cfg['plugin_checks'] * k.plugin_share))))
                servers.check_alive()

            delay_url = 'http://127.0.0.1:%d/' % servers.delay_port
            start = len(servers.delay_log.read_text().split())
            taken, failed = ours.time_taken(cfg['timed'], delay_url)
            timing['failed'] += failed
            # A failed check may or may not have reached the server, so only
            # a run without failures pairs the two lists in order.
            if not failed:
                served, _ = read_delay_times(servers.delay_log, start, len(taken))
                timing['ours'] += [t - s for t, s in zip(taken, served)]
                timing['server'] += served
            # The exporter's own measure of the same kind of request.
            exporter = Exporter(args.work)
            try:
                conn = exporter.connect()
                start = len(servers.delay_log.read_text().split())
                durations = []
                for _ in range(cfg['timed']):
                    ok, duration, _ = exporter.probe(conn, 'http_2xx', delay_url)
                    durations.append(duration * 1000 if ok and duration is not None else None)
                conn.close()
            finally:
                exporter.stop()
            if None not in durations:
                served, _ = read_delay_times(servers.delay_log, start, len(durations))
                timing['blackbox'] += [d - s for d, s in zip(durations, served)]
    finally:
        servers.stop()
    write_rows(rows, results, all_kinds, cfg)
    write_timing_rows(rows, timing, cfg)
    return 0


if __name__ == '__main__':
    sys.exit(main())
