// The floor of an installation run: the least work a crash-safe program must
// do for the benchmark's board, with nothing checked or looked up. It reads
// DAYVEX.INI and DAYVEX.DAT, the archive's directory and the three entries
// it is told, writes each new file once under a temporary name, flushes
// them together and renames them into place, and empties the ASCII files.
// It leaves the same files as the script and dayvex.
//
//   install_floor LAST ARCHIVE TARGETDIR ENTRY:DISPLAY...
//
// LAST is the rotation position it saves in DAYVEX.INI.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::string ReadFile(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path);
  struct stat st;
  if (fstat(fd, &st) != 0) Fail(path);
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  if (pread(fd, data.data(), data.size(), 0) != st.st_size) Fail(path);
  close(fd);
  return data;
}

unsigned Word(const uint8_t* p) { return p[0] | p[1] << 8; }
unsigned Long(const uint8_t* p) { return Word(p) | Word(p + 2) << 16; }

// The inflated entry `name` of the archive open as `fd`, whose central
// directory is `dir`.
std::string Entry(int fd, const std::string& dir, const std::string& name) {
  const auto* p = reinterpret_cast<const uint8_t*>(dir.data());
  const auto* end = p + dir.size();
  while (p + 46 <= end && Long(p) == 0x02014b50) {
    unsigned name_len = Word(p + 28);
    unsigned skip = 46 + name_len + Word(p + 30) + Word(p + 32);
    if (std::string(reinterpret_cast<const char*>(p + 46), name_len) == name) {
      std::string packed(Long(p + 20), '\0'), plain(Long(p + 24), '\0');
      uint8_t local[30];
      off_t at = Long(p + 42);
      if (pread(fd, local, 30, at) != 30) Fail(name);
      at += 30 + Word(local + 26) + Word(local + 28);
      if (pread(fd, packed.data(), packed.size(), at) !=
          static_cast<ssize_t>(packed.size()))
        Fail(name);
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = reinterpret_cast<Bytef*>(packed.data());
      z.avail_in = static_cast<uInt>(packed.size());
      z.next_out = reinterpret_cast<Bytef*>(plain.data());
      z.avail_out = static_cast<uInt>(plain.size());
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) Fail(name);
      inflateEnd(&z);
      return plain;
    }
    p += skip;
  }
  std::fprintf(stderr, "install_floor: no %s\n", name.c_str());
  std::exit(1);
}

struct Replacement {
  std::string path, temp;
  int fd;
};

Replacement Begin(const std::string& path, const std::string& data) {
  std::string temp = path + ".floor";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 ||
      write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
    Fail(temp);
  return {path, temp, fd};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string last_value = argv[1];
  ++argv;
  --argc;
  std::string ini = ReadFile("DAYVEX.INI");
  std::string db = ReadFile("DAYVEX.DAT");
  int zip = open(argv[1], O_RDONLY | O_CLOEXEC);
  uint8_t eocd[22];
  struct stat st;
  if (zip < 0 || fstat(zip, &st) != 0 ||
      pread(zip, eocd, 22, st.st_size - 22) != 22)
    Fail(argv[1]);
  std::string dir(Long(eocd + 12), '\0');
  if (pread(zip, dir.data(), dir.size(), Long(eocd + 16)) !=
      static_cast<ssize_t>(dir.size()))
    Fail(argv[1]);

  std::vector<Replacement> out;
  std::vector<std::string> ascii;
  std::string::size_type last = ini.find("LAST=");
  out.push_back(Begin("DAYVEX.INI", ini.substr(0, last) +
                                        "LAST= " + last_value + "\r\n" +
                                        ini.substr(ini.find('\n', last) + 1)));
  for (int i = 3; i < argc; ++i) {
    // ENTRY:DISPLAY, the archive entry and the display file it becomes.
    const std::string pairing = argv[i];
    const std::size_t colon = pairing.find(':');
    std::string entry = pairing.substr(0, colon);
    std::string display =
        std::string(argv[2]) + "/" + pairing.substr(colon + 1);
    std::string screen = Entry(zip, dir, entry);
    if (!screen.empty() && screen.back() == '\x1a') screen.pop_back();
    out.push_back(Begin(display + ".ans",
                        "@CLS@\r\n" + screen.substr(screen.find('\n') + 1)));
    ascii.push_back(display + ".asc");
  }
  close(zip);
  for (const Replacement& r : out)
    sync_file_range(r.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  for (const Replacement& r : out)
    if (fsync(r.fd) != 0 || close(r.fd) != 0) Fail(r.temp);
  for (const Replacement& r : out)
    if (rename(r.temp.c_str(), r.path.c_str()) != 0) Fail(r.path);
  for (const std::string& path : ascii) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || close(fd) != 0) Fail(path);
  }
  std::printf("%zu records\n", db.size() / 56);
}
