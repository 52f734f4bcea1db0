#!/usr/bin/env bash
# The webinfo command end to end: a list read from real MP3 files, a CDDB
# server on 127.0.0.1 (a small Python handler), the match list, the album
# workbook and its second sheet, and the failures that must not write anything.
set -u
tagwell="$1"
for tool in lame ffmpeg /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "skip: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null || { echo "skip: openpyxl is missing"; exit 77; }
tagwell=$(realpath "$tagwell")
work=$(mktemp -d)
server_pid=""
trap '[ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"' EXIT
export TAGWELL_CONFIG_DIR="$work/cfg"
mkdir -p "$work/cfg" "$work/music"
cd "$work" || exit 1
unset TAGWELL_CDDB_SERVER
fails=0

fail() { echo "FAIL $1"; fails=$((fails + 1)); }
ok() { echo "ok   $1"; }

for seconds in 10 12 15; do
  ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=$seconds" -ac 1 -ar 44100 t.wav -y &&
    lame --quiet -b 32 --cbr t.wav "music/t$seconds.mp3" || { echo "skip: cannot make MP3 files"; exit 77; }
done
rm -f t.wav
"$tagwell" read music -o list.xlsx 2>/dev/null || { fail "read the music into a list"; exit 1; }

# The disc ID worked out apart from tagwell: frame offsets from 150, digit sums
# of offset / 75, (sum mod 255) << 24 | seconds << 8 | tracks.
disc=$(/usr/bin/python3 - <<'PY'
import openpyxl
ws = openpyxl.load_workbook('list.xlsx').active
secs = [round(r[5].total_seconds()) for r in ws.iter_rows(min_row=4, max_row=6, values_only=True)]
def digits(n): return sum(int(d) for d in str(n))
offsets, pos = [], 150
for s in secs:
    offsets.append(pos); pos += s * 75
total = pos // 75 - offsets[0] // 75
print("%08x %s" % (((sum(digits(o // 75) for o in offsets) % 255) << 24) | (total << 8) | len(secs),
                   "+".join([str(len(secs))] + [str(o) for o in offsets] + [str(total)])))
PY
)
offsets=${disc#* }
disc=${disc%% *}

cat > server.py <<'PY'
import http.server, sys, urllib.parse
log = open(sys.argv[1], 'a')
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        log.write(self.path + '\n'); log.flush()
        cmd = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query).get('cmd', [''])[0].split(' ')
        if cmd[:2] == ['cddb', 'query'] and cmd[3] == '2':
            body = '202 No match for disc ID %s.\r\n' % cmd[2]
        elif cmd[:2] == ['cddb', 'query']:
            d = cmd[2]
            body = ('211 Found inexact matches, list follows (until terminating `.\')\r\n'
                    'rock %s The Band / The Album\r\nmisc %s Other / Thing\r\n'
                    'rock&cmd=evil %s Odd / Category\r\ncut %s Cut / Short\r\nhuge %s Huge / Answer\r\n'
                    'nodot %s No / End\r\ngone %s Gone / Entry\r\nlocked %s Locked / Entry\r\n'
                    'bad 1234 Short / Id\r\n.\r\n' % (d, d, d, d, d, d, d, d))
        elif cmd[:3] == ['cddb', 'read', 'gone']:
            body = '401 gone %s No such CD entry in database.\r\n' % cmd[3]
        elif cmd[:3] == ['cddb', 'read', 'locked']:
            self.send_response(401)
            self.send_header('Content-Type', 'text/plain')
            self.send_header('Content-Length', '12')
            self.end_headers()
            self.wfile.write(b'Unauthorized')
            return
        elif cmd[:3] == ['cddb', 'read', 'huge']:
            body = '210 huge %s entry follows\r\n' % cmd[3] + 'TTITLE0=' + 'x' * (5 << 20) + '\r\n.\r\n'
        elif cmd[:3] == ['cddb', 'read', 'nodot']:
            body = '210 nodot %s entry follows\r\nDISCID=%s\r\nDTITLE=No / End\r\nTTITLE0=One\r\n' % (cmd[3], cmd[3])
        elif cmd[:2] == ['cddb', 'read'] and len(cmd) == 4:
            body = ('210 %s %s CD database entry follows (until terminating `.\')\r\n# xmcd\r\n'
                    'DISCID=%s\r\nDTITLE=The Band / The Album\r\nDYEAR=1999\r\nDGENRE=Rock\r\n'
                    'TTITLE0=One\r\nTTITLE1=Guest / Two\r\nTTITLE2=Three\r\nEXTD=\r\nEXTT0=\r\nEXTT1=\r\n'
                    'EXTT2=\r\nPLAYORDER=\r\n.\r\n' % (cmd[2], cmd[3], cmd[3]))
        else:
            body = '500 Command syntax error\r\n'
        data = body.encode()
        announced = len(data)
        if cmd[:3] == ['cddb', 'read', 'cut']:
            # Announces more than it sends, then closes the connection.
            data = ('210 cut %s entry follows\r\nDISCID=%s\r\nDTITLE=Cut / Short\r\n' % (cmd[3], cmd[3])).encode()
            announced = len(data) + 500
        self.send_response(200)
        self.send_header('Content-Type', 'text/plain; charset=UTF-8')
        self.send_header('Content-Length', str(announced))
        self.end_headers()
        self.wfile.write(data)
    def log_message(self, *args): pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
open(sys.argv[2] + '.tmp', 'w').write(str(server.server_address[1]))
import os; os.rename(sys.argv[2] + '.tmp', sys.argv[2])
server.serve_forever()
PY
/usr/bin/python3 server.py requests.log port &
server_pid=$!
for _ in $(seq 50); do [ -s port ] && break; sleep 0.1; done
[ -s port ] || { fail "the local CDDB server did not start"; exit 1; }
server="http://127.0.0.1:$(cat port)"
hello='&hello=tagwell+localhost+tagwell+1.0.0&proto=6'

# The match list only.
out=$("$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" --list 2>err)
status=$?
if [ $status -ne 0 ] || [ "$(printf '%s\n' "$out" | head -1)" != "0	rock $disc The Band / The Album" ] ||
   ! grep -q 'Found inexact matches' err; then
  fail "list: status $status, output: $out $(cat err)"
elif ! grep -qxF "/~cddb/cddb.cgi?cmd=cddb+query+$disc+$offsets$hello" requests.log; then
  fail "list: the query sent was $(tail -1 requests.log), expected disc $disc offsets $offsets"
else
  ok "list"
fi
[ -e "FreeDB $disc.xlsx" ] && fail "list: an album workbook was written"

# A line says whom tagwell waits for and how long.
if grep -qxF "tagwell: asking $server/~cddb/cddb.cgi for disc ID $disc … (up to 60 s)" err; then
  ok "waiting line"
else
  fail "waiting line: $(cat err)"
fi

# The first match, then the second into the same workbook.
if "$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" >/dev/null 2>err &&
   grep -qxF "tagwell: asking $server/~cddb/cddb.cgi for the entry rock $disc … (up to 60 s)" err &&
   grep -qxF "tagwell: album sheet rock_$disc written to $work/FreeDB $disc.xlsx: 3 tracks of The Band / The Album" err &&
   "$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" --match 1 >/dev/null 2>>err; then
  check=$(/usr/bin/python3 - "$disc" <<'PY'
import openpyxl, sys
disc = sys.argv[1]
wb = openpyxl.load_workbook('FreeDB %s.xlsx' % disc)
ws = wb.worksheets[0]
problems = []
if wb.sheetnames != ['rock_' + disc, 'misc_' + disc]: problems.append('sheets %s' % wb.sheetnames)
if wb.properties.title != disc + ' FreeDB albums information from tagwell COM Add-In': problems.append('title')
if [c.value for c in ws[1]][:9] != ['#', 'Year', 'Genre', 'Album Title', 'Album Artist', 'Album Comment',
                                    'Title', 'Title Artist', 'Title Comment']: problems.append('header')
if ws['B2'].value.year != 1999 or ws['B2'].number_format != 'yyyy': problems.append('year')
if (ws['G3'].value, ws['H3'].value, ws['D4'].value) != ('Two', 'Guest', 'The Album'): problems.append('tracks')
if not ws['E6'].value.endswith('CD year, category & disc ID number: 1999 rock ' + disc): problems.append('summary')
if ws['A9'].value != "210 rock %s CD database entry follows (until terminating `.')" % disc: problems.append('raw')
print(' '.join(problems))
PY
)
  [ -z "$check" ] && ok "album workbook with two sheets" || fail "album workbook: $check"
else
  fail "get album info: $(cat err)"
fi

# Outside text goes into the read request escaped.
"$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" --match 2 -o odd.xlsx >/dev/null 2>err
if grep -qxF "/~cddb/cddb.cgi?cmd=cddb+read+rock%26cmd%3Devil+$disc$hello" requests.log; then
  ok "category escaped"
else
  fail "category escaped: $(tail -1 requests.log) $(cat err)"
fi

# A read that fails or is cut short: exit 1, the reason, no album sheet, and an
# existing album workbook left as it was.
cp "FreeDB $disc.xlsx" album-before.xlsx
for failed in "3 cut new-cut.xlsx transfer closed" "4 huge new-huge.xlsx larger than 4096 KiB" \
              "5 nodot new-nodot.xlsx cut short" "3 cut FreeDB_$disc.xlsx transfer closed" \
              "6 gone new-gone.xlsx The server sent no entry; it answered: 401 gone $disc No such CD entry" \
              "6 gone FreeDB_$disc.xlsx 401 gone" \
              "7 locked new-locked.xlsx The server answered with HTTP status 401" \
              "8 bad new-bad.xlsx The match line \"bad 1234 Short / Id\" is not a category, an 8-digit"; do
  read -r match label output reason <<<"$failed"
  output=${output//_/ }
  out=$("$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" --match "$match" -o "$output" 2>&1 >/dev/null)
  status=$?
  if [ $status -ne 1 ] || ! grep -q "the album could not be read: .*$reason" <<<"$out" || grep -q 'album sheet' <<<"$out"; then
    fail "failed read $label -o $output: status $status: $out"
  elif [ "$output" = "FreeDB $disc.xlsx" ] && ! cmp -s "$output" album-before.xlsx; then
    fail "failed read $label: the album workbook was changed"
  elif [ "$output" != "FreeDB $disc.xlsx" ] && [ -e "$output" ]; then
    fail "failed read $label: $output was written"
  else
    ok "failed read $label -o $output"
  fi
done

# The server's address from the environment.
if TAGWELL_CDDB_SERVER="$server" "$tagwell" webinfo list.xlsx --rows 4:6 --list >/dev/null 2>&1; then
  ok "server from TAGWELL_CDDB_SERVER"
else
  fail "server from TAGWELL_CDDB_SERVER"
fi

# The address of the server's CGI program, and a host:port without scheme.
port=$(cat port)
for address in "$server/~cddb/cddb.cgi" "127.0.0.1:$port" "HTTP://127.0.0.1:$port/"; do
  before=$(wc -l <requests.log)
  if "$tagwell" webinfo list.xlsx --rows 4:6 --server "$address" --list >/dev/null 2>err &&
     [ "$(tail -n +$((before + 1)) requests.log)" = "/~cddb/cddb.cgi?cmd=cddb+query+$disc+$offsets$hello" ]; then
    ok "server $address"
  else
    fail "server $address: $(cat err) $(tail -1 requests.log)"
  fi
done
before=$(wc -l <requests.log)
"$tagwell" webinfo list.xlsx --rows 4:6 --server "$server/other/cddb.cgi" --list >/dev/null 2>err
if tail -n +$((before + 1)) requests.log | grep -q "^/other/cddb.cgi?cmd=cddb+query+$disc+"; then
  ok "server program elsewhere"
else
  fail "server program elsewhere: $(tail -1 requests.log)"
fi

# The environment's proxy is not used while the options' proxy is off: a dead
# proxy in http_proxy and all_proxy does not keep the request from the server.
dead=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
if http_proxy="http://127.0.0.1:$dead" HTTP_PROXY="http://127.0.0.1:$dead" ALL_PROXY="http://127.0.0.1:$dead" \
   all_proxy="http://127.0.0.1:$dead" no_proxy= NO_PROXY= \
   "$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" --list >/dev/null 2>err; then
  ok "environment proxy not used"
else
  fail "environment proxy not used: $(cat err)"
fi

# The encoding choices: in the help, and in the error for one that is none.
help=$("$tagwell" webinfo --help 2>&1)
for choice in unicode '1252  (ANSI - Latin I)' '1251' '437'; do
  grep -qF -- "  $choice" <<<"$help" || fail "webinfo --help does not list $choice"
done
grep -q 'http_proxy' <<<"$help" || fail "webinfo --help does not say how http_proxy is handled"

# Failures: exit status and message, and no file replaced.
cp list.xlsx list-before.xlsx
cp list.xlsx pristine.xlsx
expect() {  # expect NAME STATUS PATTERN -- COMMAND...
  local name=$1 want=$2 pattern=$3
  shift 4
  local out status
  out=$("$@" 2>&1 >/dev/null)
  status=$?
  if [ $status -ne "$want" ] || ! grep -qE -- "$pattern" <<<"$out"; then
    fail "$name: status $status (expected $want): $out"
  else
    ok "$name"
  fi
}
expect no-match 1 'No match for disc ID' -- "$tagwell" webinfo list.xlsx --rows 4:5 --server "$server"
expect one-row 1 'Select all music files' -- "$tagwell" webinfo list.xlsx --rows 4 --server "$server"
expect bad-server 2 'not a CDDB server address: give a host' -- \
  "$tagwell" webinfo list.xlsx --rows 4:6 --server 'http://host/x?y'
expect bad-env-server 2 'TAGWELL_CDDB_SERVER' -- env TAGWELL_CDDB_SERVER=ftp://x "$tagwell" webinfo list.xlsx --rows 4:6
expect bad-match 2 'match' -- "$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" --match 9
for encoding in 4242 99999 abc; do
  out=$("$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" --encoding "$encoding" 2>&1 >/dev/null)
  status=$?
  if [ $status -eq 2 ] && grep -q "^tagwell: --encoding $encoding is not one of the offered code pages, which are:" <<<"$out" &&
     grep -qx '  unicode .*' <<<"$out" && grep -qxF '  1252  (ANSI - Latin I)' <<<"$out" &&
     [ "$(grep -c '^  [0-9]' <<<"$out")" -gt 20 ]; then
    ok "bad encoding $encoding lists the choices"
  else
    fail "bad encoding $encoding: status $status: $out"
  fi
done
expect not-album-workbook 2 'not the album workbook' -- \
  "$tagwell" webinfo list.xlsx --rows 4:6 --server "$server" -o list-before.xlsx
kill "$server_pid"; wait "$server_pid" 2>/dev/null; server_pid=""
expect server-down 1 'onnect' -- "$tagwell" webinfo list.xlsx --rows 4:6 --server "$server"
if ! cmp -s list-before.xlsx pristine.xlsx; then
  fail "a workbook that is not an album workbook was changed"
fi

[ $fails -eq 0 ] && echo "all webinfo checks passed"
exit $((fails > 0))
