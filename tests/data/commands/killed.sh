#!/bin/sh
# Ends itself with SIGTERM.
kill -TERM $$
