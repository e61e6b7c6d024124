# The wineserver requests of "-u"'s ownership walk, from the trace of a
# server started with "wineserver -d1" (bench/run.sh), so that two runs
# compare line for line. Handle numbers are replaced by H.
#
#   awk -v walks=1 -f walk-requests.awk   (a 32-bit prefix: the default)
#   awk -v walks=2 -f walk-requests.awk   (a 64-bit prefix, under WOW64)
#
# The walk is the WALKS longest enumerations in the trace, each from its
# step at index 0 to the step that found no more subkeys, and every request
# that their thread made from the first's start to the last's end: under
# WOW64 the pass over HKCR\CLSID, the read of the library's platforms below
# HKCR\TypeLib and the pass over the 64-bit view of HKCR\CLSID, with the
# closes and opens between them. Before it, the thread's opens in the 64-bit
# view below a key it opened (the bean's class looked up there for each
# ProgID key; the process's start-up opens from the root are left out),
# each with the request before it when that looks up the 64-bit root of
# the classes (advapi32 makes one for every such open from HKCR).
# Prints the requests, then a last line "classkeys K1 [K2]": the class keys
# of each pass, in their order.
{ line[NR] = $0 }
/ enum_key\( hkey=[0-9a-f]+, index=[0-9]+,/ {
  match($0, /hkey=[0-9a-f]+/); h = substr($0, RSTART + 5, RLENGTH - 5)
  match($0, /index=[0-9]+/); i = substr($0, RSTART + 6, RLENGTH - 6) + 0
  tid = substr($0, 1, 4)
  if (i == 0) first[tid, h] = NR
  pending = NR; pendingKey = tid SUBSEP h; pendingIndex = i
  next
}
/ enum_key\(\) = NO_MORE_ENTRIES/ && pending == NR - 1 && (pendingKey in first) {
  n++; steps[n] = pendingIndex; from[n] = first[pendingKey]; to[n] = pending
  split(pendingKey, part, SUBSEP); owner[n] = part[1]
}
function clean(l) {
  sub(/^[0-9a-f]+: /, "", l)
  gsub(/(hkey|handle|parent)=[0-9a-f]+/, "&\001", l)
  gsub(/=[0-9a-f]+\001/, "=H", l)
  return l
}
function isRequest(l) { return l ~ /^[0-9a-f]+: [a-z_]+\( / }
END {
  if (walks < 1) walks = 1
  # The WALKS longest, then in the order they ran.
  for (k = 1; k <= walks && k <= n; k++) {
    best = 0
    for (j = 1; j <= n; j++) if (!(j in taken) && (best == 0 || steps[j] > steps[best])) best = j
    taken[best] = 1; pick[k] = best
  }
  count = k - 1
  for (a = 1; a <= count; a++) for (b = a + 1; b <= count; b++) if (from[pick[b]] < from[pick[a]]) { t = pick[a]; pick[a] = pick[b]; pick[b] = t }
  if (count == 0) { print "classkeys 0"; exit }
  walkTid = owner[pick[1]]; start = from[pick[1]]; end = to[pick[count]]
  previous = 0
  for (m = 1; m < start; m++) {
    l = line[m]
    if (substr(l, 1, 4) != walkTid || !isRequest(l)) continue
    if (l ~ / open_key\( parent=[0-9a-f]+, access=[0-9a-f]+,/ && l !~ /parent=0000,/) {
      match(l, /access=[0-9a-f]+/); access = substr(l, RSTART + 7, RLENGTH - 7)
      # KEY_WOW64_64KEY is 0x100: the third hexadecimal digit from the right is odd.
      digit = index("0123456789abcdef", substr(access, length(access) - 2, 1)) - 1
      if (digit % 2 == 1) {
        if (previous > 0 && line[previous] ~ / create_key\( access=[0-9a-f]*1[0-9a-f][0-9a-f], .*Registry\\\\Machine\\\\Software\\\\Classes"/)
          print clean(line[previous])
        print clean(l)
      }
    }
    previous = m
  }
  for (m = start; m <= end; m++) {
    l = line[m]
    if (substr(l, 1, 4) != walkTid || !isRequest(l)) continue
    print clean(l)
  }
  keys = "classkeys"
  for (a = 1; a <= count; a++) keys = keys " " steps[pick[a]]
  print keys
}
