# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Qt's own texts in the person's language, from the program folder as
# shipped: Wine runs in a real locale of each language (made with localedef,
# as glibc must know it for Wine to take it), and an edit field's context
# menu, as the program builds it, reads in that language, or in English for
# a language Qt has no translation for. Sourced by run_wine.sh.
# shellcheck shell=bash
# shellcheck disable=SC2154 # the variables it uses come from run_wine.sh and tests/e2e/lib.sh

shipped="$work/shipped/Blindvakten"
mkdir -p "$(dirname "$shipped")"
cp -r "$win_build/Blindvakten" "$shipped"
cp "$win_build/language_probe.exe" "$shipped/"
locales="$work/locales"
mkdir -p "$locales"
saved_winepath=${WINEPATH:-}
unset WINEPATH
# LOCALE|UNDO|SELECT ALL
while IFS='|' read -r locale undo select_all; do
    localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" 2>/dev/null ||
        test -d "$locales/$locale.UTF-8" || fail "localedef could not make $locale.UTF-8"
    report="$out/menu-$locale.txt"
    env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$locale.UTF-8" LOCPATH="$locales" \
        timeout 60 wine "$shipped/language_probe.exe" "$(winepath -w "$report")" >"$out/menu-$locale.log" 2>&1 ||
        fail "$locale: the probe failed: $(cat "$out/menu-$locale.log")"
    grep -qxF -- "$undo" "$report" && grep -qxF -- "$select_all" "$report" ||
        fail "$locale: the context menu read $(tr '\n' ';' <"$report"), not '$undo' and '$select_all'"
    echo "$locale: $(sed -n 1p "$report"); '$undo', '$select_all'"
done <<'TABLE'
de_DE|&Rückgängig|Alles auswählen
fr_FR|&Annuler|Tout sélectionner
da_DK|&Fortryd|Markér alt
fi_FI|&Kumoa|Valitse kaikki
ja_JP|元に戻す(&U)|すべてを選択
sv_SE|&Ångra|Markera alla
pt_BR|&Desfazer|Selecionar tudo
is_IS|&Undo|Select All
TABLE
[ -z "$saved_winepath" ] || export WINEPATH="$saved_winepath"
