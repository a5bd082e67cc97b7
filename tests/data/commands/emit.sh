#!/bin/sh
# Writes its first argument to standard output and its second to error output, then exits with
# the status given as third argument.
printf '%s' "$1"
printf '%s' "$2" >&2
exit "${3:-0}"
