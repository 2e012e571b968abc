/* The floor of scripts/bench/unzip-many: the same folders and files made
 * bare, with one open, write and close per file and one mkdir per folder;
 * no archive, no decompression, no checks. What the kernel must do at the
 * least for the extraction.
 *
 *   unzip-many-floor MANIFEST TARGET [MODE]
 *
 * MANIFEST has one line "SIZE RELATIVE-PATH" per file, folders first met in
 * file order; the files get SIZE bytes each, written 64 KiB at a time.
 * scripts/bench/unzip uses it too, for a big archive's files. MODE says how a file reaches
 * its name, for measuring what a whole-or-absent file costs:
 *   bare     open(O_CREAT|O_EXCL), write, close (the default)
 *   rename   the same under a temporary name, then rename
 *   tmpfile  open(O_TMPFILE) in the folder, write, linkat to the name, close
 *   folder   each new folder made under a temporary name, its files bare,
 *            and the folder renamed to its name once its files are done
 * The last three are whole-or-absent after a kill at any moment (a kill
 * leaves a temporary name at worst), as an extraction must be.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char content[1 << 16];

static void fail(const char *what, const char *path) {
  fprintf(stderr, "unzip-many-floor: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fputs("usage: unzip-many-floor MANIFEST TARGET [bare|rename|tmpfile|folder]\n", stderr);
    return 2;
  }
  const char *mode = argc > 3 ? argv[3] : "bare";
  FILE *manifest = fopen(argv[1], "r");
  if (!manifest) fail("cannot read", argv[1]);
  if (chdir(argv[2]) != 0) fail("cannot enter", argv[2]);
  memset(content, 'x', sizeof content);
  const int byFolder = strcmp(mode, "folder") == 0;
  char folder[4096] = "";
  char hidden[64] = "";  /* folder mode: the folder's temporary name */
  char line[4096];
  unsigned counter = 0;
  while (fgets(line, sizeof line, manifest)) {
    line[strcspn(line, "\n")] = 0;
    char *space = strchr(line, ' ');
    if (!space) continue;
    const size_t size = strtoul(line, NULL, 10);
    const char *path = space + 1;
    const char *slash = strrchr(path, '/');
    if (slash) {
      const size_t length = (size_t)(slash - path);
      if (strlen(folder) != length || strncmp(folder, path, length) != 0) {
        if (byFolder && hidden[0] && rename(hidden, folder) != 0) fail("cannot rename", hidden);
        memcpy(folder, path, length);
        folder[length] = 0;
        if (byFolder) snprintf(hidden, sizeof hidden, "~tmp%08x", ++counter);
        if (mkdir(byFolder ? hidden : folder, 0777) != 0 && errno != EEXIST) fail("cannot make", folder);
      }
    }
    char inside[4200];
    if (byFolder && slash) {
      snprintf(inside, sizeof inside, "%s%s", hidden, slash);
      path = inside;
    }
    char temporary[4200];
    int fd;
    if (strcmp(mode, "tmpfile") == 0) {
      fd = open(slash ? folder : ".", O_TMPFILE | O_RDWR, 0666);
    } else if (strcmp(mode, "rename") == 0) {
      snprintf(temporary, sizeof temporary, "%s%s~tmp%08x", slash ? folder : "", slash ? "/" : "", ++counter);
      fd = open(temporary, O_CREAT | O_EXCL | O_RDWR, 0666);
    } else {
      fd = open(path, O_CREAT | O_EXCL | O_RDWR, 0666);
    }
    if (fd < 0) fail("cannot create", path);
    for (size_t left = size; left > 0;) {
      const ssize_t written = write(fd, content, left > sizeof content ? sizeof content : left);
      if (written <= 0) fail("cannot write", path);
      left -= (size_t)written;
    }
    if (strcmp(mode, "tmpfile") == 0) {
      char self[64];
      snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
      if (linkat(AT_FDCWD, self, AT_FDCWD, path, AT_SYMLINK_FOLLOW) != 0) fail("cannot link", path);
    } else if (strcmp(mode, "rename") == 0 && rename(temporary, path) != 0) {
      fail("cannot rename", path);
    }
    if (close(fd) != 0) fail("cannot close", path);
  }
  if (byFolder && hidden[0] && rename(hidden, folder) != 0) fail("cannot rename", hidden);
  return 0;
}
