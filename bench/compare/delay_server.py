"""HTTP server for the time-taken figure: answers every request after a
fixed delay and appends its own handling time (from accepting the
connection to closing it, in milliseconds) to a log, one line per request.
Serves one connection at a time, so the log's order is the order of the
requests.

  delay_server.py <port> <delay-ms> <log-file>
"""
import socket
import sys
import time

port, delay_ms, log_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
body = b'<html><body>Welcome, after a known delay</body></html>\n'
answer = (b'HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n'
          b'Connection: close\r\n\r\n' % len(body)) + body

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', port))
listener.listen(64)
with open(log_path, 'a', buffering=1) as log:
    while True:
        conn, _ = listener.accept()
        start = time.perf_counter()
        conn.settimeout(10)
        request = b''
        try:
            while b'\r\n\r\n' not in request and len(request) < 65536:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                request += chunk
            if b'\r\n\r\n' in request:
                time.sleep(delay_ms / 1000.0)
                conn.sendall(answer)
        except OSError:
            pass
        conn.close()
        if b'\r\n\r\n' in request:
            log.write('%.3f\n' % ((time.perf_counter() - start) * 1000.0))
