#!/usr/bin/env bash
# Writes the seeds too long to keep in the repository into a copy of the corpora:
#   tests/fuzz/long_seeds.sh CORPUS_ROOT   (CORPUS_ROOT/<fuzzer>/ must exist)
# Command lines of exactly 16384 characters are the longest taken; one more ends the connection.
set -euo pipefail
root=$1

# repeat COUNT CHARACTER
repeat() { head -c "$1" /dev/zero | tr '\0' "$2"; }

lines=$root/command_line
{ printf 'DATA '; repeat 16379 x; printf '\r\nQUIT\r\n'; } >"$lines/line_16384_crlf"
{ printf 'LOGIN '; repeat 16378 s; printf '\n'; } >"$lines/login_16384_lf"
{ repeat 16385 x; printf '\r\n'; } >"$lines/line_16385_crlf"
{ repeat 16384 x; printf '\r'; } >"$lines/line_16384_cr_waiting_for_lf"
repeat 16385 x >"$lines/line_16385_no_lf"

{ printf 'REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Quorvane\\Settings]\n"Port"="'
  repeat 16384 C; printf '"\n"Interval"=dword:00000001\n'; } >"$root/settings_file/value_16384"
{ printf '[Language]\nID=1049\nName='; repeat 16385 N; printf '\n[Constants]\nC_01=x\n'; } \
  >"$root/language_file/name_16385"

# The NUT server's request lines: 1024 characters are taken, 1025 are refused and skipped.
nut=$root/nut_request
{ printf '\xffGET VAR ups '; repeat 1012 x; printf '\nVER\n'; } >"$nut/line_1024"
{ printf '\x10GET VAR ups '; repeat 1013 x; printf '\r\nVER\n'; } >"$nut/line_1025_then_ver"
