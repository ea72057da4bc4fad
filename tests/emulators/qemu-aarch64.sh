#!/bin/sh
# Usage: qemu-aarch64.sh PROGRAM [ARGS...]
# Runs a Linux program for 64-bit ARM under qemu's user-mode emulation (package
# qemu-user), with its loader and shared libraries from Debian's cross C library
# (package libc6-arm64-cross, which g++-aarch64-linux-gnu brings).
exec qemu-aarch64 -L /usr/aarch64-linux-gnu "$@"
