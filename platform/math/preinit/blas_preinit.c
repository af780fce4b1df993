/* Linked into every program of the project that may load OpenBLAS.
 *
 * OpenBLAS reads its thread count while it is being initialised, before any
 * code of ours runs, and then starts that many threads, which spin after
 * each call: a script without matrix work would burn several times its own
 * CPU time. A function in the program's pre-initialisation array runs
 * before every library constructor, so it can ask for one thread; lm_math
 * raises the count around large operations only.
 *
 * setenv cannot be used here: the C library's own initialisation, which
 * comes later, resets the environment to the array the kernel passed. So
 * one entry of that array is swapped for "OPENBLAS_NUM_THREADS=1" (an entry
 * no library reads while starting, "_" where the shell set it), and lm_math
 * puts the original back as soon as OpenBLAS has started (see
 * kv_blas_preinit_state in src/blas_threads.cpp). A user who sets the
 * thread count himself keeps full control. */
#include <string.h>
#include <unistd.h>

struct kv_blas_preinit_state_t {
  char** slot;       /* the swapped entry of the environment, or null */
  char* original;    /* what it held */
  long threads;      /* the count the user would have had */
};

__attribute__((visibility("default"))) struct kv_blas_preinit_state_t kv_blas_preinit_state;

static char kv_one_thread[] = "OPENBLAS_NUM_THREADS=1";

static int has_name(const char* entry, const char* name) {
  size_t n = strlen(name);
  return strncmp(entry, name, n) == 0 && entry[n] == '=';
}

static void kv_blas_preinit(int argc, char** argv, char** envp) {
  /* entries that no library constructor reads, best first */
  static const char* const spare[] = {"_", "OLDPWD", "SHLVL", "PWD", "TERM", "HOSTNAME",
                                      "LOGNAME", "USER", "HOME", "PATH"};
  (void)argc;
  (void)argv;
  if (!envp) return;
  for (char** e = envp; *e; ++e)
    if (has_name(*e, "OPENBLAS_NUM_THREADS") || has_name(*e, "GOTO_NUM_THREADS") ||
        has_name(*e, "OMP_NUM_THREADS"))
      return;
  for (size_t k = 0; k < sizeof spare / sizeof spare[0]; ++k)
    for (char** e = envp; *e; ++e) {
      if (!has_name(*e, spare[k])) continue;
      long n = sysconf(_SC_NPROCESSORS_ONLN);
      kv_blas_preinit_state.threads = n < 1 ? 1 : n;
      kv_blas_preinit_state.slot = e;
      kv_blas_preinit_state.original = *e;
      *e = kv_one_thread;
      return;
    }
}

__attribute__((section(".preinit_array"), used)) static void (*const kv_blas_preinit_entry)(
    int, char**, char**) = kv_blas_preinit;
