#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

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
  EXPECT_EQ(v.Find("s")->AsString(), "h\xc3\xa9");
  ASSERT_EQ(v.Find("a")->Items().size(), 3u);
  EXPECT_TRUE(v.Find("a")->Items()[1].IsNull());
  EXPECT_TRUE(v.Find("a")->Items()[2].IsObject());
  // Members keep the file's order (messages and builds follow it).
  EXPECT_EQ(v.Find("o")->Members()[0].first, "z");
}

TEST(Json, FaultsCarryFileLineAndColumn) {
  struct Case {
    const char* text;
    const char* expect;  // a substring of the error
  };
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
    Value v = Value(3);
    std::string err;
    EXPECT_FALSE(ParseJsonText(c.text, "bad.json", v, err)) << c.text;
    EXPECT_NE(err.find(c.expect), std::string::npos) << "text: " << c.text << "\nerror: " << err;
    EXPECT_EQ(err.find("json.exception"), std::string::npos) << err;
    EXPECT_TRUE(v.IsNumber()) << "output left untouched on failure";
  }
}

TEST(Json, DeepNestingIsRefusedNotACrash) {
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  Value v;
  std::string err;
  EXPECT_FALSE(ParseJsonText(deep, "deep.json", v, err));
  EXPECT_NE(err.find("nested deeper than"), std::string::npos) << err;

  std::string ok(kMaxJsonDepth, '[');
  ok += std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(ParseJsonText(ok, "ok.json", v, err)) << err;
}

TEST(Json, HugeObjectsStayLinearAndStillCatchDuplicates) {
  std::string text = "{";
  for (int i = 0; i < 20000; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",";
  Value v;
  std::string err;
  EXPECT_TRUE(ParseJsonText(text.substr(0, text.size() - 1) + "}", "big.json", v, err)) << err;
  EXPECT_EQ(v.Members().size(), 20000u);
  EXPECT_FALSE(ParseJsonText(text + "\"k77\": 0}", "big.json", v, err));
  EXPECT_NE(err.find("key 'k77' appears twice"), std::string::npos) << err;
}

TEST(Json, FileReadsAndReportsMissingFile) {
  const std::string path = testing::TempDir() + "json_test.json";
  { std::ofstream(path) << "{\"x\": [1, 2, 3]}"; }
  Value v;
  std::string err;
  ASSERT_TRUE(ParseJsonFile(path, v, err)) << err;
  EXPECT_EQ(v.Find("x")->Items().size(), 3u);
  std::remove(path.c_str());
  EXPECT_FALSE(ParseJsonFile(path, v, err));
  EXPECT_EQ(err, path + ": cannot open the file");
}

}  // namespace
}  // namespace pr
