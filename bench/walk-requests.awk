# The wineserver requests of one walk over HKCR\CLSID, from the trace of a
# server started with "wineserver -d1" (bench/run.sh): the longest
# enumeration in the trace, from its step at index 0 to the step that found
# no more subkeys, and every request that its thread made in between.
# Handle numbers are replaced by H, so that two runs compare line for line.
# Prints the requests, then a last line "classkeys K".
{ line[NR] = $0 }
/ enum_key\( hkey=[0-9a-f]+, index=[0-9]+,/ {
  match($0, /hkey=[0-9a-f]+/); h = substr($0, RSTART + 5, RLENGTH - 5)
  match($0, /index=[0-9]+/); i = substr($0, RSTART + 6, RLENGTH - 6) + 0
  tid = substr($0, 1, 4)
  if (i == 0) first[tid, h] = NR
  pending = NR; pendingKey = tid SUBSEP h; pendingIndex = i
  next
}
/ enum_key\(\) = NO_MORE_ENTRIES/ && pending == NR - 1 {
  if (pendingIndex > best && (pendingKey in first)) {
    best = pendingIndex; from = first[pendingKey]; to = pending
    split(pendingKey, part, SUBSEP); walkTid = part[1]
  }
}
END {
  for (n = from; n <= to && from > 0; n++) {
    l = line[n]
    if (substr(l, 1, 4) != walkTid || l !~ /^[0-9a-f]+: [a-z_]+\( /) continue
    sub(/^[0-9a-f]+: /, "", l)
    gsub(/(hkey|handle|parent)=[0-9a-f]+/, "&\001", l)
    gsub(/=[0-9a-f]+\001/, "=H", l)
    print l
  }
  print "classkeys " best
}
