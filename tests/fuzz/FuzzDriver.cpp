// A small stand-in for libFuzzer's driver, for compilers without it (and for CI): runs the target over
// the seed inputs of its corpus folder and then over seeded mutations of them (byte flips, inserts,
// deletions, splices, interesting values) for a given time or number of runs. A crash or sanitizer report
// ends the run; the input that caused it is written to "crash-<target>" first.
//   fuzz_NAME [--runs N] [--seconds S] [--seed X] [corpus folder or files...]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Calls the target linked with this driver, first on each seed unchanged and then on mutations of
// the seeds until the time or run limit. Run keeps a copy of the input in g_current before each
// call, which SaveCurrent, registered with atexit, writes out. A completed run clears that state
// and leaves without the exit handlers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string g_current;
std::string g_name = "target";

void SaveCurrent() {
  std::ofstream out("crash-" + g_name, std::ios::binary);
  out << g_current;
}

void Run(const std::string& input) {
  g_current = input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Copies one pool entry and applies one to eight edits, each on the result of the last. The pool
// is not changed, so mutations don't build on earlier ones. It must not be empty, as its size is a
// divisor.
std::string Mutate(const std::vector<std::string>& pool, std::mt19937_64& random) {
  std::string input = pool[random() % pool.size()];
  // Mostly JSON syntax and edge values: 2147483648 is one past the largest signed 32-bit integer,
  // and 1e400 is beyond a double.
  static const char* kTokens[] = {"{",
                                  "}",
                                  "[",
                                  "]",
                                  "\"",
                                  ":",
                                  ",",
                                  "null",
                                  "true",
                                  "-1",
                                  "2147483648",
                                  "1e400",
                                  "\\u0000",
                                  "..",
                                  "/",
                                  "%",
                                  "\n",
                                  "0",
                                  "99999999999999999999"};
  const int edits = 1 + static_cast<int>(random() % 8);
  for (int e = 0; e < edits; ++e) {
    // The extra 1 lets an insert land at the very end: for 5 bytes, at is 0 to 5. Overwriting and
    // erasing need an existing byte, so they wrap 5 to 0.
    const std::size_t at = input.empty() ? 0 : random() % (input.size() + 1);
    switch (random() % 6) {
      case 0:
        if (!input.empty()) input[at % input.size()] = static_cast<char>(random());
        break;
      case 1:
        input.insert(at, 1, static_cast<char>(random()));
        break;
      case 2:
        if (!input.empty()) input.erase(at % input.size(), 1 + random() % 8);
        break;
      case 3:
        input.insert(at, kTokens[random() % (sizeof(kTokens) / sizeof(kTokens[0]))]);
        break;
      case 4: {
        const std::string& other = pool[random() % pool.size()];
        if (!other.empty()) input.insert(at, other.substr(random() % other.size(), 1 + random() % 64));
        break;
      }
      default:
        // The new size is below the old one, so this always shortens, possibly to nothing; later
        // edits can then only insert.
        if (!input.empty()) input.resize(random() % input.size());
        break;
    }
  }
  // Repeated inserts can't push a mutation past 64 KiB; seeds run at full length.
  if (input.size() > 65536) input.resize(65536);
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  g_name = std::filesystem::path(argv[0]).filename().string();
  long runs = 20000;
  double seconds = 0;
  std::uint64_t seed = 1;
  std::vector<std::string> pool;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::atol(argv[++i]);
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else {
      const std::filesystem::path path(arg);
      std::vector<std::filesystem::path> files;
      if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
          if (entry.is_regular_file()) files.push_back(entry.path());
        }
      } else {
        files.push_back(path);
      }
      for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        pool.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
  }
  // Without seeds, one empty input gives Mutate something to pick.
  if (pool.empty()) pool.emplace_back();
  std::atexit(SaveCurrent);
  for (const std::string& input : pool) Run(input);
  // With the same build, seed and pool order, the sequence of mutations repeats; a time limit
  // changes only how many are run.
  std::mt19937_64 random(seed);
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (;
       seconds > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds
                   : done < runs;
       ++done) {
    Run(Mutate(pool, random));
  }
  g_current.clear();
  std::remove(("crash-" + g_name).c_str());
  std::cout << g_name << ": " << pool.size() << " seeds, " << done << " mutated inputs, no crash"
            << std::endl;
  // _Exit skips atexit handlers, so SaveCurrent doesn't recreate the file just removed. It flushes
  // no streams either, hence the std::endl above.
  std::_Exit(0);
}
