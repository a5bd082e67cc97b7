#!/bin/sh
# Writes far more than a pipe holds to error output, then to standard output, then to error
# output again: a reader that drains one stream before the other stalls this script for ever.
yes error-line | head -c 1048576 >&2
yes output-line | head -c 1048576
yes error-line | head -c 1048576 >&2
