// Replays a journal dump read into memory and prints how many documents it
// holds; the documents themselves go to a file.
//
//   count_documents JOURNAL DOCUMENTS.txt
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <teskmfd/teskmfd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: count_documents JOURNAL DOCUMENTS.txt\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (!in || bytes.empty()) {
    std::fprintf(stderr, "count_documents: cannot read %s\n", argv[1]);
    return 2;
  }

  teskmfd::StringLineSink document;
  teskmfd::StringLogSink log;
  const teskmfd::ReplayResult result =
      teskmfd::Replay(teskmfd::JournalSource::Memory(bytes.data(), bytes.size()),
                      teskmfd::Selection::WholeJournal(), document, &log);

  std::ofstream out(argv[2], std::ios::binary);
  out << document.text;
  std::printf("%u documents in %u sections\n", result.documentsPrinted, result.sectionsReplayed);
  return result.end == teskmfd::ReplayEnd::kEndOfData && out.good() ? 0 : 1;
}
