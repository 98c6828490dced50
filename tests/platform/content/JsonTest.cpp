/*
 * Checks the JSON reader from two sides: fixed texts with known results, and a comparison with
 * nlohmann::json over sample texts plus the .json files under a content directory. For the
 * comparison, FromDom turns the library's tree into a Value, and Same walks both trees until it
 * meets a difference, which it leaves in a string. The failure tests look for the place of the
 * fault in the message and for an output value that keeps its old kind. The comparison depends on
 * its surroundings: it needs PR_CONTENT_DIR, or a "content" directory below the working directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/content/Json.h"

namespace pr {
namespace {

TEST(Json, ReadsEveryKindInOrder) {
  Value v;
  std::string err;
  ASSERT_TRUE(ParseJsonText(R"({"b": true, "n": -2.5, "i": 7, "s": "h\u00e9", "a": [1, null, {}], "o": {"z": 1, "a": 2}})",
                            "x.json", v, err))
      << err;
  ASSERT_TRUE(v.IsObject());
  EXPECT_TRUE(v.Find("b")->AsBool());
  EXPECT_EQ(v.Find("n")->AsNumber(), -2.5);
  EXPECT_EQ(v.Find("i")->AsNumber(), 7);
  // The escape sits in a raw string, so the parser itself has to decode it: U+00E9 becomes the two
  // UTF-8 bytes C3 A9.
  EXPECT_EQ(v.Find("s")->AsString(), "h\xc3\xa9");
  ASSERT_EQ(v.Find("a")->Items().size(), 3u);
  EXPECT_TRUE(v.Find("a")->Items()[1].IsNull());
  EXPECT_TRUE(v.Find("a")->Items()[2].IsObject());
  // Members keep the file's order (messages and builds follow it).
  EXPECT_EQ(v.Find("o")->Members()[0].first, "z");
}

// A value holds one kind at a time: reading it as another gives that kind's empty value,
// and taking a value from inside its own tree leaves the taken part whole.
TEST(Json, ValuesHoldOneKindAndSurviveSelfAssignment) {
  Value v;
  std::string err;
  ASSERT_TRUE(ParseJsonText(R"({"list": [{"deep": "a text longer than a short one"}, 2], "n": 3})", "x.json", v, err)) << err;
  // This reference points into v's own tree, so it may be used only until v is assigned below.
  // Being const, it also picks the reading forms of Items() and Members(), which leave the kind
  // alone.
  const Value& n = *v.Find("n");
  EXPECT_EQ(n.AsString(), "");
  EXPECT_TRUE(n.Items().empty());
  EXPECT_TRUE(n.Members().empty());
  EXPECT_EQ(n.Find("n"), nullptr);
  EXPECT_FALSE(Value("x").AsBool());
  EXPECT_EQ(Value(true).AsNumber(), 0.0);

  Value copy = v;  // deep: the copy outlives changes to the original
  // The temporary is a full copy, made before v lets go of its old tree; v is now the object
  // holding "deep".
  v = Value(v.Find("list")->Items()[0]);
  // The source lies inside the destination here: the text must be taken out before the old object
  // is released, or it would be read after it is gone.
  v = std::move(*v.Find("deep"));
  EXPECT_EQ(v.AsString(), "a text longer than a short one");
  ASSERT_EQ(copy.Find("list")->Items().size(), 2u);
  copy = copy.Find("list")->Items()[0];  // a copy from its own tree
  EXPECT_EQ(copy.Find("deep")->AsString(), "a text longer than a short one");

  Value grown;
  grown.Set("k", Value(1));
  grown.Set("k", Value("two"));
  // On a value that is not const, Items() changes the kind: the member "k" is dropped, and the
  // list holds just the 5.
  grown.Items().emplace_back(5);  // filling as a list makes it one
  EXPECT_TRUE(grown.IsArray());
  EXPECT_EQ(grown.Items().size(), 1u);
  EXPECT_EQ(grown.Dump(), "[5]");
}

// What the general parser makes of a text (its numbers as the content reader takes them).
Value FromDom(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    // Doubles hold whole numbers exactly only up to 2^53, so 9007199254740993 from the samples
    // becomes 9007199254740992 here, and the content reader has to round the same way.
    case nlohmann::json::value_t::number_integer: return Value(static_cast<double>(j.get<std::int64_t>()));
    case nlohmann::json::value_t::number_unsigned: return Value(static_cast<double>(j.get<std::uint64_t>()));
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      Value v = Value::Array();
      for (const auto& item : j) v.Items().push_back(FromDom(item));
      return v;
    }
    // Only objects reach this point: the library's other kinds, binary and discarded, do not come
    // out of a successful text parse.
    default: break;
  }
  Value v = Value::Object();  // members in the DOM's order: Same() compares them by key
  for (const auto& [k, item] : j.items()) v.Members().emplace_back(k, FromDom(item));
  return v;
}

// The same tree, to the bit of every number; members compared as sets (the DOM sorts them).
bool Same(const Value& a, const Value& b, std::string& why) {
  // The comma expression stores the reason first and then returns false. When the trees agree, why
  // is left as it was.
  if (a.kind() != b.kind()) return why = a.Dump() + " vs " + b.Dump(), false;
  switch (a.kind()) {
    case Value::Kind::Bool:
      if (a.AsBool() != b.AsBool()) return why = "bool", false;
      return true;
    case Value::Kind::Number: {
      const double x = a.AsNumber(), y = b.AsNumber();
      // Comparing bytes tells 0.0 from -0.0, which == would not. The library reads "-0" as the
      // integer 0, so the sign is lost there, while "-0.0" keeps it.
      if (std::memcmp(&x, &y, sizeof x) != 0) return why = a.Dump() + " vs " + b.Dump(), false;
      return true;
    }
    case Value::Kind::String:
      if (a.AsString() != b.AsString()) return why = a.AsString() + " vs " + b.AsString(), false;
      return true;
    case Value::Kind::Array:
      if (a.Items().size() != b.Items().size()) return why = "list length", false;
      // A difference found deeper down keeps its own reason on the way up, so the message shows
      // the differing values but not their path.
      for (std::size_t i = 0; i < a.Items().size(); ++i)
        if (!Same(a.Items()[i], b.Items()[i], why)) return false;
      return true;
    case Value::Kind::Object:
      // With equal counts and distinct keys in a, finding each of them in b proves that the two
      // key sets match.
      if (a.Members().size() != b.Members().size()) return why = "member count", false;
      for (const auto& [k, v] : a.Members()) {
        const Value* other = b.Find(k);
        if (!other) return why = "no key " + k, false;
        if (!Same(v, *other, why)) return false;
      }
      return true;
    case Value::Kind::Null: return true;
  }
  return true;
}

TEST(Json, ReadsEveryTextAsTheGeneralParserDoes) {
  // Pairs of a name for the failure trace and a text. The long numbers sit where the library
  // changes kind: 18446744073709551615 still fits an unsigned 64-bit integer, while one more
  // becomes a double.
  std::vector<std::pair<std::string, std::string>> texts = {
      {"numbers", R"([0, -0, 7, -7, 0.5, -0.0, 1e3, 1E-3, 2.5e+2, 9007199254740993, -9223372036854775808,
                     -9223372036854775809, 18446744073709551615, 18446744073709551616, 123456789012345678901234567890,
                     5e-324, 0.1, 3.14159265358979323846, 1e308])"},
      {"texts", "{\"a\": \"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\", \"\u00f1\": \"\u00e9\\u00e9 \u20ac \U0001F600\", \"\": \"\"}"},
      {"escapes", R"(["\u0041\u00e9\ud83d\ude00", "caf\u00e9"])"},
      {"space", " \t\r\n{ \"k\" : [ ] , \"o\" : { } , \"n\" : null , \"t\" : true , \"f\" : false } \n"},
      {"bom", "\xEF\xBB\xBF{\"a\": 1}"},
      {"nested", R"({"a": [[[{"b": [1, {"c": []}]}]]]})"},
      {"many keys", [] {
         std::string t = "{";
         for (int i = 0; i < 40; ++i) t += (i ? ", \"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
         return t + "}";
       }()},
  };
  // Every content file of the game, as shipped.
  const char* dir = std::getenv("PR_CONTENT_DIR");
  // An unset and an empty variable both fall back to the relative path. A directory that does not
  // exist makes the iterator below throw, which fails the test.
  const std::filesystem::path content = dir && *dir ? dir : "content";
  for (const auto& e : std::filesystem::recursive_directory_iterator(content)) {
    if (e.path().extension() != ".json") continue;
    // Binary mode hands the parser the file's bytes unchanged, line ends included.
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    texts.emplace_back(e.path().string(), buf.str());
  }
  // Seven texts are built in, so at least 14 files must have been found; a wrong or nearly empty
  // directory fails here.
  ASSERT_GT(texts.size(), 20u);
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    Value v;
    std::string err, why;
    ASSERT_TRUE(ParseJsonText(text, "t.json", v, err)) << err;
    const Value want = FromDom(nlohmann::json::parse(text));
    EXPECT_TRUE(Same(v, want, why)) << why;
  }
}

TEST(Json, FaultsCarryFileLineAndColumn) {
  struct Case {
    const char* text;
    const char* expect;  // a substring of the error
  };
  // Columns count from 1. In the first text, two spaces, "b", the colon and a space fill columns 1
  // to 7, so x is at 8. A repeated key is reported at its closing quote (column 4), a number too
  // large at its first character.
  const Case cases[] = {
      {"{\n  \"a\": 1,\n  \"b\": x\n}", "bad.json: line 3, column 8: "},
      {"{\"a\": 1,}", "bad.json: line 1, column 9: "},
      {"", "bad.json: line 1, column 1: "},
      {"[1, 2", "bad.json: line 1"},
      {"{\"a\": 1}\n{\"b\": 2}", "bad.json: line 2"},
      {"{\"k\": 1,\n \"k\": 2}", "bad.json: line 2, column 4: key 'k' appears twice"},
      {"\"\xff\"", "bad.json: line 1"},
      {"{\n  \"size\": [1, 1e999]\n}", "bad.json: line 2, column 15: the number 1e999 is too large to be a number"},
      {"[-1e400]", "bad.json: line 1, column 2: the number -1e400 is too large"},
  };
  for (const Case& c : cases) {
    // Starting as a number lets the last check notice a failed parse that wrote to the output.
    Value v = Value(3);
    std::string err;
    EXPECT_FALSE(ParseJsonText(c.text, "bad.json", v, err)) << c.text;
    EXPECT_NE(err.find(c.expect), std::string::npos) << "text: " << c.text << "\nerror: " << err;
    // The library's exception texts start with this tag, so none of them may show through in the
    // message.
    EXPECT_EQ(err.find("json.exception"), std::string::npos) << err;
    EXPECT_TRUE(v.IsNumber()) << "output left untouched on failure";
  }
}

TEST(Json, DeepNestingIsRefusedNotACrash) {
  // The brackets are balanced, so depth is the one reason to refuse this text.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  Value v;
  std::string err;
  EXPECT_FALSE(ParseJsonText(deep, "deep.json", v, err));
  EXPECT_NE(err.find("nested deeper than"), std::string::npos) << err;

  // The limit itself is still allowed: exactly kMaxJsonDepth open lists must parse.
  std::string ok(kMaxJsonDepth, '[');
  ok += std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(ParseJsonText(ok, "ok.json", v, err)) << err;
}

TEST(Json, HugeObjectsStayLinearAndStillCatchDuplicates) {
  std::string text = "{";
  // The text keeps its trailing comma: the first parse cuts it off before closing the object, the
  // second uses it to append k77 again. Comparing each new key with all earlier ones would take
  // about 200 million comparisons.
  for (int i = 0; i < 20000; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  Value v;
  std::string err;
  EXPECT_TRUE(ParseJsonText(text.substr(0, text.size() - 1) + "}", "big.json", v, err)) << err;
  EXPECT_EQ(v.Members().size(), 20000u);
  EXPECT_FALSE(ParseJsonText(text + "\"k77\": 0}", "big.json", v, err));
  EXPECT_NE(err.find("key 'k77' appears twice"), std::string::npos) << err;
}

TEST(Json, FileReadsAndReportsMissingFile) {
  // The stream on the next line is a temporary, closed at the end of its statement, so the text is
  // in the file before it is read.
  const std::string path = testing::TempDir() + "json_test.json";
  { std::ofstream(path) << "{\"x\": [1, 2, 3]}"; }
  Value v;
  std::string err;
  ASSERT_TRUE(ParseJsonFile(path, v, err)) << err;
  EXPECT_EQ(v.Find("x")->Items().size(), 3u);
  std::remove(path.c_str());
  EXPECT_FALSE(ParseJsonFile(path, v, err));
  // The whole message is compared: with no text to point into, it carries no line or column.
  EXPECT_EQ(err, path + ": cannot open the file");
}

}  // namespace
}  // namespace pr
