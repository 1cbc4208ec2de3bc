#!/usr/bin/env bash
# Installs the built tree into a staging folder and checks what a user gets: every file in its
# place, each program answering --version without a display, man pages written as man pages,
# the installed workbench finding its data files there, and a desktop entry and metadata that
# validate.
# usage: check-installed-tree.sh BUILD-FOLDER
set -euo pipefail
build=$1
id=com.tarvex.Orbiqa
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$stage/usr" >/dev/null
tree=$stage/usr

expected=(
    bin/orbiqa bin/orbiqa-cli bin/orbiqa-sim
    share/orbiqa/RobotRef.ini share/orbiqa/PrealRef.ini share/orbiqa/examples/pick-and-place.seq
    share/doc/orbiqa/copyright share/doc/orbiqa/changelog.gz
    "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/man/man1/orbiqa.1.gz share/man/man1/orbiqa-cli.1.gz share/man/man1/orbiqa-sim.1.gz
)
for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x$size/apps/$id.png"); done
for f in "${expected[@]}"; do [ -s "$tree/$f" ] || fail "$f is not installed"; done
for size in 16 256; do
    file "$tree/share/icons/hicolor/${size}x$size/apps/$id.png" | grep -q "PNG image data, $size x $size" ||
        fail "the ${size}x$size icon is not a $size-pixel PNG"
done

# Without a display, as on a server or in a terminal session.
for program in orbiqa orbiqa-cli orbiqa-sim; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/bin/$program" --version 2>&1) ||
        fail "$program --version: $out"
    [[ $out =~ ^$program\ \(Tarvex\ Orbiqa\)\ Version\ [0-9.]+$ ]] || fail "$program --version says: $out"
    zgrep -qF -- '\-\-version' "$tree/share/man/man1/$program.1.gz" || fail "the man page of $program lacks its options"
    version=${out##* }
    zgrep -q "^\.TH .*\"Tarvex Orbiqa $version\"" "$tree/share/man/man1/$program.1.gz" ||
        fail "the man page of $program is not that of version $version"
done
[[ $(zcat "$tree/share/doc/orbiqa/changelog.gz" | sed -n 1p) == "orbiqa ($version) "* ]] ||
    fail "the changelog's latest entry is not that of version $version"

# The man pages, written by hand: each has its examples and exit codes, names the two other
# pages (not itself) under SEE ALSO, and formats without a warning.
programs=(orbiqa orbiqa-cli orbiqa-sim)
# The lines of a page's section, without font changes and with "\-" as "-", as they read.
section() { sed -n "/^\.SH \"\?$1\"\?\$/,/^\.SH /{/^\.SH /!p}" | sed 's/\\f[BIRP]//g; s/\\-/-/g'; }
for program in "${programs[@]}"; do
    page=$tree/share/man/man1/$program.1.gz
    [ -s "$page" ] || continue  # said above
    text=$(zcat "$page")
    for heading in EXAMPLES "EXIT STATUS"; do
        grep -Eq "^\.SH \"?$heading\"?\$" <<<"$text" || fail "the man page of $program has no $heading section"
    done
    see_also=$(section "SEE ALSO" <<<"$text")
    for other in "${programs[@]}"; do
        named=no
        grep -Eq "(^|[^a-z-])$other ?\(1\)" <<<"$see_also" && named=yes
        if [ "$other" = "$program" ]; then
            [ $named = no ] || fail "the man page of $program names itself under SEE ALSO"
        else
            [ $named = yes ] || fail "the man page of $program does not name $other under SEE ALSO"
        fi
    done
    if command -v groff >/dev/null; then
        warnings=$(groff -man -ww -z <<<"$text" 2>&1) || warnings="groff failed: $warnings"
        [ -z "$warnings" ] || fail "groff warns about the man page of $program: $warnings"
    fi
done

# Every command of orbiqa-cli --help is described under COMMANDS of its man page. The help
# lists them between "commands:" and the next blank line, each on a line of its own: two
# blanks, the command's words in lower case ("stations export"), then its arguments in
# capitals or brackets and its description; the lines that go on start further in. The page
# names each in the tag of a .TP paragraph.
if [ ! -s "$tree/share/man/man1/orbiqa-cli.1.gz" ]; then
    :  # said above
elif help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/bin/orbiqa-cli" --help 2>&1); then
    commands=$(sed -n '/^commands:$/,/^$/p' <<<"$help" | sed -nE 's/^  ([a-z]+( [a-z]+)*)( .*)?$/\1/p')
    [ -n "$commands" ] || fail "no commands found in orbiqa-cli --help: $help"
    tags=$(zcat "$tree/share/man/man1/orbiqa-cli.1.gz" | section COMMANDS | sed -n '/^\.TP/{n;p}' |
        sed -E 's/^\.[BI][BIR]? //; s/"//g')
    while read -r command; do
        [ -z "$command" ] || grep -qE "^$command( |\$)" <<<"$tags" ||
            fail "the man page of orbiqa-cli does not describe the command \"$command\" of its --help"
    done <<<"$commands"
else
    fail "orbiqa-cli --help: $help"
fi

# The installed workbench reads the reference files of the installed tree, not the build's.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/bin/orbiqa" --check-data 2>&1) ||
    fail "orbiqa --check-data: $out"
for f in RobotRef.ini PrealRef.ini; do
    grep -qx "$f: $(realpath "$tree/share/orbiqa/$f")" <<<"$out" || fail "the workbench does not find $f: $out"
done
grep -qx "logo: built in" <<<"$out" || fail "the workbench cannot show its logo: $out"
grep -qx "tool-bar icons: drawn" <<<"$out" || fail "the workbench cannot draw its tool-bar icons: $out"
# The package names what the programs' links do not show: the SVG icon engine.
grep -q 'CPACK_DEBIAN_PACKAGE_DEPENDS ".*libqt6svg6' "$build/CPackConfig.cmake" ||
    fail "the package does not depend on libqt6svg6"

desktop-file-validate "$tree/share/applications/$id.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net --explain "$tree/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "the metadata does not validate: $(appstreamcli validate --no-net "$tree/share/metainfo/$id.metainfo.xml")"
grep -qx "Icon=$id" "$tree/share/applications/$id.desktop" || fail "the desktop entry names another icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$tree/share/metainfo/$id.metainfo.xml" ||
    fail "the metadata launches another desktop entry"

[ "$failures" -eq 0 ] && echo "The installed tree is complete and works."
exit $(( failures > 0 ))
