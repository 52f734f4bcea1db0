/* The bare system calls a tag reader needs, as a whole program: walks a folder
 * tree and, for every .mp3 file, statx, open, the 10-byte tag header, the tag,
 * 2048 bytes of audio and the last 128 bytes. The floor for `tagwell info DIR`
 * and `tagwell read`. Usage: bare_walk DIR... (prints the number of files) */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

static unsigned char buffer[4 << 20];
static long files;
static long long sum;

static void read_file(const char* path) {
  struct statx sx;
  if (statx(AT_FDCWD, path, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  unsigned char header[10];
  if (read(fd, header, 10) == 10 && memcmp(header, "ID3", 3) == 0) {
    const size_t size = (((size_t)(header[6] & 0x7f) * 128 + (header[7] & 0x7f)) * 128 + (header[8] & 0x7f)) * 128 +
                        (header[9] & 0x7f);
    if (size <= sizeof buffer) sum += read(fd, buffer, size);
  }
  sum += read(fd, buffer, 2048);
  if (lseek(fd, -128, SEEK_END) >= 0) sum += read(fd, buffer, 128);
  close(fd);
  ++files;
}

static int by_name(const struct dirent** a, const struct dirent** b) { return strcmp((*a)->d_name, (*b)->d_name); }

static void walk(const char* folder) {
  struct dirent** entries;
  const int n = scandir(folder, &entries, NULL, by_name);
  if (n < 0) return;
  for (int i = 0; i < n; ++i) {
    const char* name = entries[i]->d_name;
    if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
      char path[4096];
      snprintf(path, sizeof path, "%s/%s", folder, name);
      const size_t length = strlen(name);
      if (entries[i]->d_type == DT_DIR) {
        walk(path);
      } else if (length > 4 && strcasecmp(name + length - 4, ".mp3") == 0) {
        read_file(path);
      }
    }
    free(entries[i]);
  }
  free(entries);
}

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) walk(argv[i]);
  printf("%ld files (%lld bytes read)\n", files, sum);
  return 0;
}
