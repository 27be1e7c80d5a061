// Format engine: the first line of the input is a format, the rest the records it reads. The
// items read are then written back with the same format.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "recio/format.h"
#include "recio/recio.h"

namespace {

using namespace tarvex::recio;

// Work of one pass through the format (positions moved, characters placed and digits formed,
// records ended), so that a format that would only spin or fill memory is left out: formats
// are the program's own text, with small counts.
double pass_cost(const fmt::Format& f, int nitems) {
  std::vector<double> mult{1.0};
  double cost = 0;
  for (std::size_t k = 1; k < f.toks.size(); ++k) {
    const fmt::Tok& t = f.toks[k];
    const double m = mult.back();
    switch (t.op) {
      case fmt::Op::BEGIN:
        mult.push_back(m * t.rep);
        cost += m * t.rep;  // each repeat of a group is a step, even of an empty one
        break;
      case fmt::Op::END: if (mult.size() > 1) mult.pop_back(); break;
      case fmt::Op::SLASH: cost += m * t.rep; break;
      case fmt::Op::X:
      case fmt::Op::T:
      case fmt::Op::TL:
      case fmt::Op::TR:
      case fmt::Op::LIT: cost += m * (t.n + 1.0); break;
      case fmt::Op::I:
      case fmt::Op::F:
      case fmt::Op::E:
      case fmt::Op::ES:
      case fmt::Op::EN:
      case fmt::Op::D:
      case fmt::Op::G:
      case fmt::Op::A:
      case fmt::Op::L: cost += m * (t.rep < nitems ? t.rep : nitems) * (t.w + t.d + 2.0); break;
      case fmt::Op::P: cost += m * (t.n < 0 ? -t.n : t.n); break;  // kP moves digits by k
      default: cost += m; break;
    }
  }
  return cost;
}

struct Records : fmt::RecordSource {
  std::string_view rest;
  int next(std::string& rec) override {
    if (rest.empty()) return END;
    const auto nl = rest.find('\n');
    rec.assign(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    return OK;
  }
};
struct Discard : fmt::RecordSink {
  std::size_t total = 0;
  int emit(std::string& rec) override {
    total += rec.size();
    rec.clear();
    return OK;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto nl = in.find('\n');
  if (nl == std::string_view::npos || nl > 256) return 0;
  fmt::Format f;
  if (!fmt::parse(in.substr(0, nl), f)) return 0;

  // Items of every kind, first filled with bytes of the input.
  std::int32_t i4[2];
  std::int64_t i8;
  double r8[2];
  float r4;
  std::int32_t l4;
  char text[7];
  std::uint8_t raw[48] = {};
  std::memcpy(raw, data + nl + 1, size - nl - 1 < sizeof raw ? size - nl - 1 : sizeof raw);
  std::memcpy(i4, raw, 8);
  std::memcpy(&i8, raw + 8, 8);
  std::memcpy(r8, raw + 16, 16);
  std::memcpy(&r4, raw + 32, 4);
  std::memcpy(&l4, raw + 36, 4);
  std::memcpy(text, raw + 40, 7);
  using K = Item::Kind;
  const Item items[] = {{K::I4, i4, 1, 4},   {K::R8, r8, 1, 8},      {K::TEXT, text, 1, 7},
                        {K::L4, &l4, 1, 4},  {K::R4, &r4, 1, 4},     {K::I8, &i8, 1, 8},
                        {K::R8, r8 + 1, 1, 8}, {K::I4, i4 + 1, 1, 4}};
  const int nitems = static_cast<int>(sizeof items / sizeof items[0]);
  if (pass_cost(f, nitems) * (nitems + 1) > 2.0e6) return 0;

  Records src;
  src.rest = in.substr(nl + 1);
  std::string rec;
  if (src.next(rec) == OK) {
    std::size_t pos = 0;
    fmt::read(f, items, rec, pos, src);
  }
  Discard sink;
  std::string out;
  fmt::write(f, items, out, sink);
  return 0;
}
