# An advanced option reaching Samba: veto files hide a matching file from a
# real client's listing.
begin_case "advanced options reach Samba: veto files"

share_dir=$(testparm -s --section-name=public --parameter-name=path 2>/dev/null)
put_draft() { [ -d "$share_dir" ] && echo draft >"$share_dir/draft.tmp"; }

check "a file that the pattern will match, in the public share" put_draft
check "the file shows before veto files are on" shows draft.tmp public -N

apply 3 '{"enable_samba":true,"enable_vetofile":true,"vetofile":"/*.tmp/"}'
check "Samba reads the pattern" samba_value public "veto files" "/*.tmp/"
check "veto files on: the matching file is hidden" hides draft.tmp public -N
check "veto files on: the other files show" shows readme.txt public -N

apply 3 '{"enable_samba":true,"enable_vetofile":false}'
check "veto files off: the file shows again" shows draft.tmp public -N

apply 3 '{"enable_samba":true,"enable_vetofile":true,"vetofile":"/*.nomatch/"}'
check "a pattern that does not match shows the file again" shows draft.tmp public -N
apply 3 '{"enable_samba":true,"enable_vetofile":false}'
rm -f "$share_dir/draft.tmp"
