# clean_cache on the databases that the running daemons wrote: removed while
# the daemons are paused, the daemons resumed (not restarted) and answering,
# and a client served. Needs smbd, nmbd and winbindd running (the workgroup
# case started the last two).
begin_case "clean_cache: the daemons' real databases"

databases=(/var/lib/samba/share_info.tdb /var/lib/samba/registry.tdb
           /var/lib/samba/group_mapping.tdb /var/cache/samba/netsamlogon_cache.tdb)
# On the appliance the winbindd cache is a link. A winbindd that finds a
# link to a cache without its version number replaces the link by a file of
# its own, so the link is made here from the cache that the running winbindd
# wrote and still has open.
cache_link=/var/lib/samba/winbindd_cache.tdb
cache_target=/var/cache/samba/winbindd_cache.tdb

link_winbindd_cache() {
  [ -f "$cache_link" ] && [ ! -L "$cache_link" ] &&
    mv "$cache_link" "$cache_target" && ln -s "$cache_target" "$cache_link"
}

# A file told apart from a later one of the same name: inode and birth time
# (inodes are soon reused).
identity() { stat -c '%i %w' "$1" 2>/dev/null; }

databases_present() {
  local db bad=0
  for db in "${databases[@]}" "$cache_target"; do
    [ -f "$db" ] || { echo "missing: $db"; bad=1; }
  done
  [ -L "$cache_link" ] || { echo "$cache_link is not a link"; bad=1; }
  return "$bad"
}

# Each database is gone, or is a new file that a daemon made afterwards.
databases_removed() {
  local db bad=0
  for db in "${databases[@]}" "$cache_target"; do
    if [ -e "$db" ] && [ "$(identity "$db")" = "${identities[$db]}" ]; then
      echo "still there: $db"
      bad=1
    fi
  done
  return "$bad"
}

# The service log's last six lines: the three pauses, then the three resumes.
paused_then_resumed() {
  local expected actual
  expected=$(printf '%s\n' "pause samba ok" "pause nmbd ok" "pause winbindd ok" \
                           "resume samba ok" "resume nmbd ok" "resume winbindd ok")
  actual=$(tail -n 6 /var/log/zevo/service.log | cut -f 2-4 | tr '\t' ' ')
  echo "$actual"
  [ "$actual" = "$expected" ]
}

all_answer() { answers smbd && answers nmbd && answers winbindd; }
older_versions_succeed() { succeeds 1 clean_cache && succeeds 2 clean_cache; }

check "smbd, nmbd and winbindd answer" all_answer
check "a guest session has used the server" shows readme.txt public -N
check "the winbindd cache, moved behind a link as on the appliance" link_winbindd_cache
check "the daemons' databases and the cache link's target exist" databases_present

declare -A identities
for db in "${databases[@]}" "$cache_target"; do identities[$db]=$(identity "$db"); done
pids=("$(pid_of smbd)" "$(pid_of nmbd)" "$(pid_of winbindd)")

check "clean_cache v3 succeeds" succeeds 3 clean_cache
check "the databases and the link's target are removed" databases_removed
check "the winbindd cache link itself stays" test -L "$cache_link"
check "the service log shows the pauses before the resumes" paused_then_resumed
check "no process is left stopped" none_stopped
check "smbd answers, resumed under its pid" answers_under_same_pid smbd "${pids[0]}"
check "nmbd answers, resumed under its pid" answers_under_same_pid nmbd "${pids[1]}"
check "winbindd answers, resumed under its pid" answers_under_same_pid winbindd "${pids[2]}"
check "a guest lists the public share after clean_cache" shows readme.txt public -N
check "clean_cache v1 and v2 succeed too" older_versions_succeed
check "the three daemons still answer" all_answer

# Removing a folder is never clearing a cache: a link that points to one is
# left alone and the call fails, while the daemons are still resumed.
not_a_cache=/var/lib/samba/not-a-cache
link_to_a_folder() {
  rm -f "$cache_link" && mkdir -p "$not_a_cache" && ln -s "$not_a_cache" "$cache_link"
}
check "the cache link pointed at an empty folder" link_to_a_folder
check "clean_cache answers 2002" fails_with 2002 3 clean_cache
check "  the folder stays" test -d "$not_a_cache"
check "  the daemons were resumed and answer" all_answer
check "  no process is left stopped" none_stopped
rm -f "$cache_link" && rmdir "$not_a_cache"
