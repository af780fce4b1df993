# Running a program as an ordinary user where the tests run as root, for
# the cases root's rights would pass (a read-only file or folder): the one
# way every test does it, sourced by them. Ordinary users run it as
# themselves.
#   . tests/as_user.sh
#   as_user_ready PROGRAM || skip the cases   (says why in a note)
#   as_user COMMAND ARGS...
# A build in a folder an ordinary user cannot enter (a clone under a home
# or a temporary folder of mode 0700) cannot be run as one: the cases are
# then left out with a note, not failed.
as_user_id=65534

as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid="$as_user_id" --regid="$as_user_id" --clear-groups "$@"
  else
    "$@"
  fi
}

# as_user_ready PROGRAM: status 0 when as_user can run PROGRAM here (it
# may read the program, every folder above it open to it, and the program
# answers --version, as every program of the build does); else a note on
# standard output and status 1. Reading is asked as well, since a program
# started from a folder others cannot enter may still start, yet not find
# the libraries beside it.
as_user_ready() {
  [ "$(id -u)" = 0 ] || return 0
  if ! command -v setpriv > /dev/null 2>&1; then
    echo "note: an ordinary user (uid $as_user_id) cannot run $1 here: setpriv is missing"
    return 1
  fi
  if ! as_user test -r "$1" || ! as_user "$1" --version > /dev/null 2>&1; then
    echo "note: an ordinary user (uid $as_user_id) cannot run $1 here (a folder above it is closed to others)"
    return 1
  fi
  return 0
}
