// JSON text as the built-ins write and read it: golden texts, number forms, member order, and the
// ds map conversions of json_encode and json_decode.
#include "vm/Builtin_Call.h"

#include "core/Json_Tree.h"
#include "data/Json_Value.h"
#include "data/Support_Data_Structures.h"
#include "vm/CScriptRef.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "data/Function_File.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

class JsonTest : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_File_Init();
        DS_FreeAll();
    }
    void TearDown() override
    {
        DS_FreeAll();
        BuiltinTest::TearDown();
        g_CurrentBuiltinName = nullptr; // it named an entry of the table just cleared
    }

    static RValue Int64(int64_t i)
    {
        RValue v;
        v.v64 = i;
        v.flags = 0;
        v.kind = VALUE_INT64;
        return v;
    }
    static std::string Stringify(const RValue& v) { return Str("json_stringify", {v}); }
    static std::string StringifyText(const char* text)
    {
        Held t(Text(text));
        return Stringify(t);
    }
    // json_parse of a text, stringified again.
    static std::string Reparsed(const char* text)
    {
        Call call;
        Held t(Text(text));
        Invoke(call, "json_parse", {t});
        EXPECT_EQ(call.error, "") << text;
        return Stringify(call.result);
    }
    static double Decode(const char* text)
    {
        Held t(Text(text));
        return Num("json_decode", {t});
    }
    static RValue* MapValue(double map, const char* key)
    {
        RValue k;
        RValue_SetUndefined(&k);
        RValue_InitString(&k, key);
        DsMapEntry* entry = g_DSMaps.Get(static_cast<int32_t>(map))->FindValue(&k);
        RValue_Free(&k);
        return entry != nullptr ? &entry->m_value : nullptr;
    }
    static std::string Encode(double map) { return Str("json_encode", {Number(map)}); }
};

} // namespace

TEST_F(JsonTest, NumbersAndScalarsHaveTheirExactText)
{
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Number(5), "5.0"},
        {Number(0.1), "0.10000000000000000555111512312578"},
        {Number(1e21), "1000000000000000000000.0"},
        {Number(-2.5e-7), "-2.4999999999999998868702795647156e-07"},
        {Number(INFINITY), "\"infinity\""},
        {Number(-INFINITY), "\"-infinity\""},
        {Number(NAN), "\"nan\""},
        {Int64(2147483646), "2147483646"},
        {Int64(-2147483647), "-2147483647"},
        {Int64(2147483647), "2147483647.0"},
        {Int64(int64_t{1} << 60), "1152921504606846976.0"},
        {Int64((int64_t{1} << 60) + 1), "\"@i64@1000000000000001$i64$\""},
        {Int64(-1 - (int64_t{1} << 60)), "\"@i64@efffffffffffffff$i64$\""},
        {Undefined(), "null"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stringify(c.value), c.text) << c.text;

    RValue yes;
    RValue_SetBool(&yes, true);
    EXPECT_EQ(Stringify(yes), "true");
    RValue null;
    null.ptr = nullptr;
    null.flags = 0;
    null.kind = VALUE_PTR;
    EXPECT_EQ(Stringify(null), "null");
    EXPECT_EQ(StringifyText("tab\there/slash \"q\" back\\ \x01 \xc3\xa9"),
              "\"tab\\there\\/slash \\\"q\\\" back\\\\ \\u0001 \xc3\xa9\"");
    EXPECT_EQ(Error("json_stringify", {}), "json_stringify expects a parameter");
}

TEST_F(JsonTest, StructsAndArraysNestInTheWrittenText)
{
    ZqObjectBase* s = NewStruct();
    SetVarReal(s, "a", 1, RVF_DEFAULT_MEMBER);
    RValue method;
    RValue_NewMethodObject(&method);
    SetVarRValue(s, "m", &method, RVF_DEFAULT_MEMBER);
    s->GetOrCreateVar(Variable_FindId("never_assigned")); // a read leaves an unset entry
    RValue list;
    list.pArray = CreateArrayRef();
    list.flags = 0;
    list.kind = VALUE_ARRAY;
    list.pArray->Resize(3);
    RValue_SetString(&list.pArray->m_elements[1], "x");
    SetVarRValue(s, "list", &list, RVF_DEFAULT_MEMBER);
    RValue_SetUndefined(&list);
    ZqObjectBase* empty = NewStruct();
    SetVarObject(s, "empty", empty, RVF_DEFAULT_MEMBER);
    RValue emptyArray;
    emptyArray.pArray = CreateArrayRef();
    emptyArray.flags = 0;
    emptyArray.kind = VALUE_ARRAY;
    SetVarRValue(s, "none", &emptyArray, RVF_DEFAULT_MEMBER);
    // A struct that holds itself writes the inner one as null.
    SetVarObject(s, "self", s, RVF_DEFAULT_MEMBER);

    EXPECT_EQ(Stringify(Object(s)),
              "{ \"a\": 1.0, \"list\": [ 0.0, \"x\", 0.0 ], \"empty\": { }, \"none\": [ ], \"self\": null }");
}

TEST_F(JsonTest, ParsedValuesFollowTheTextAndKeepLastRepeatedMembers)
{
    // A repeated member keeps its last value at the position of its last occurrence (structs
    // and maps then order members their own way), also where keys are spelled differently or
    // the repeat is nested in a member that is dropped.
    struct Case {
        const char* text;
        const char* members; // key=value in tree order
    } repeats[] = {
        {"{\"a\":1,\"b\":2,\"a\":3}", "b=2 a=3"},
        {"{'a':1, \"b\":2, \"\\u0061\" /* : */ : 3, 'c':4,}", "b=2 a=3 c=4"},
        {"{\"a\":{\"x\":1,\"x\":2},\"b\":[{\"y\":1}],\"a\":5}", "b=[{\"y\":1}] a=5"},
        {"{\"a\":{\"x\":1,\"y\":2,\"x\":3}}", "a={\"y\":2,\"x\":3}"},
        {"{\"a\":99999999999999999999,\"a\":[-99999999999999999999]}", "a=[-1e+20]"},
    };
    for (const Case& c : repeats) {
        JsonTree tree;
        ASSERT_TRUE(Json_Parse(c.text, &tree)) << c.text;
        std::string members;
        Json_ForEachMember(tree.get(), [&](const char* key, json_object* value) {
            members += std::string(members.empty() ? "" : " ") + key + "=" +
                       json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN);
        });
        EXPECT_EQ(members, c.members) << c.text;
    }
    std::string many = "{";
    for (int i = 0; i < 40; ++i)
        many += "\"k" + std::to_string(i % 20) + "\": " + std::to_string(i) + (i < 39 ? ", " : "}");
    JsonTree repeated;
    ASSERT_TRUE(Json_Parse(many.c_str(), &repeated));
    ASSERT_EQ(json_object_object_length(repeated.get()), 20);
    lh_entry* first = lh_table_head(json_object_get_object(repeated.get()));
    EXPECT_STREQ(static_cast<const char*>(lh_entry_k(first)), "k0");
    EXPECT_EQ(json_object_get_int(static_cast<json_object*>(lh_entry_v(first))), 20);

    std::string reparsed = Reparsed("{\"a\":1,\"b\":2,\"a\":3}");
    EXPECT_NE(reparsed.find("\"a\": 3.0"), std::string::npos) << reparsed;
    EXPECT_EQ(reparsed.find("1.0"), std::string::npos) << reparsed;
    EXPECT_EQ(Reparsed(" [1, 2.5, \"s\", [], {}, false] "), "[ 1.0, 2.5, \"s\", [ ], { }, 0.0 ]");
    EXPECT_EQ(Reparsed("[null]"), "[ null ]");
    EXPECT_EQ(Reparsed("\"\\u00e9\\ud83d\\ude00\""), "\"\xc3\xa9\xf0\x9f\x98\x80\"");
    EXPECT_EQ(Reparsed("12345678901"), "12345678901.0");

    Call big;
    Held i64(Text("\"@i64@ff$i64$\""));
    Invoke(big, "json_parse", {i64});
    ASSERT_EQ(RValue_Kind(&big.result), VALUE_INT64);
    EXPECT_EQ(big.result.v64, 255);
    Call shortForm;
    Held tooShort(Text("\"@i64@$i64$\""));
    Invoke(shortForm, "json_parse", {tooShort});
    EXPECT_EQ(StringOf(&shortForm.result), "@i64@$i64$");

    Call object;
    Held text(Text("{\"a\": true}"));
    Invoke(object, "json_parse", {text});
    ASSERT_EQ(RValue_Kind(&object.result), VALUE_OBJECT);
    EXPECT_STREQ(object.result.pObj->m_class, "___struct___");
    RValue* a = Member(object.result.pObj, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RValue_Kind(a), VALUE_REAL);
    EXPECT_EQ(a->val, 1);

    for (const char* bad : {"null", "{1", "[1,,]", "{\"a\" 1}", "-x", "[1]/", ""}) {
        Held t(Text(bad));
        EXPECT_EQ(Error("json_parse", {t}), "JSON parse error") << bad;
    }
    EXPECT_EQ(Error("json_parse", {Number(1)}), "json_parse : expects a string argument");

    // Nesting is bounded: a deep text fails instead of exhausting the stack.
    std::string deep(100000, '[');
    Held d(Text(deep.c_str()));
    EXPECT_EQ(Error("json_parse", {d}), "JSON parse error");
}

TEST_F(JsonTest, WrittenTextReadsBackEqual)
{
    // Every node kind, with numbers that need all their digits and strings with every escape:
    // what json_parse reads, json_stringify writes, and that text reads back to the same text.
    std::string text = "[";
    char number[64];
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j <= i; ++j) {
            snprintf(number, sizeof number, "%.17g", j / 3.0 - i * 1e10);
            text += std::string("[") + number + ", " + std::to_string(-j * 1000003) + ", \"";
            for (int q = 0; q < j; ++q)
                text += "\\\"";
            text += std::string("\\n\\\\\\/\\u001f") + char('a' + j) + "\", true, null, {\"k\": [{}]}], ";
        }
    }
    text += "[]]";
    const std::string written = Reparsed(text.c_str());
    EXPECT_EQ(Reparsed(written.c_str()), written);
    // One item of it, checked against an independent JSON reader once and kept as data.
    EXPECT_EQ(Reparsed("[-9999999999.6666660308837890625, -1000003, \"\\\"\\n\\\\\\/\\u001fb\", true, null]"),
              "[ -9999999999.6666660308837890625, -1000003.0, \"\\\"\\n\\\\\\/\\u001fb\", 1.0, null ]");
}

TEST_F(JsonTest, TextsReadAsJsonCReadsThemWithinTheNestingLimit)
{
    auto nested = [](int depth, const std::string& open, const std::string& inner, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += open;
        text += inner;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    };
    const std::string deepArray = nested(512, "[", "1", "]");
    const std::string deepObject = nested(512, "{\"a\":", "1", "}");
    struct Case {
        std::string text;
        std::string parsed;  // json_stringify of json_parse's value; empty for "JSON parse error"
        std::string decoded; // json_encode of json_decode's map; empty for -1
    } cases[] = {
        // White space is the RFC's four characters: form feed and vertical tab are not.
        {" \t\r\n[1]\r\n\t ", "[ 1.0 ]", "{ \"default\": [ 1.0 ] }"},
        {"[\f]", "", ""},
        {"[\v1]", "", ""},
        {"{\"a\":\f1}", "", ""},
        // Trailing commas, but not empty items.
        {"[1,]", "[ 1.0 ]", "{ \"default\": [ 1.0 ] }"},
        {"{\"id\":0,}", "{ \"id\": 0.0 }", "{ \"id\": 0.0 }"},
        {"[1,,]", "", ""},
        // Comments, also between a key and its colon; one still open after an unclosed array
        // cuts the text short.
        {"{ // settings\n\"volume\" /* 0 to 1 */ : 0.5 }", "{ \"volume\": 0.5 }", "{ \"volume\": 0.5 }"},
        {"[1 /* one */, 2] // end", "[ 1.0, 2.0 ]", "{ \"default\": \"[1 \\/* one *\\/, 2] \\/\\/ end\" }"},
        {"[[1] /* cut", "", "{ \"default\": \"[[1] \\/* cut\" }"},
        // NaN and the infinities, single quotes, and json-c's looser numbers and words.
        {"[NaN, Infinity, -Infinity]", "[ \"nan\", \"infinity\", \"-infinity\" ]",
         "{ \"default\": [ \"nan\", \"infinity\", \"-infinity\" ] }"},
        {"{'a':'b'}", "{ \"a\": \"b\" }", "{ \"a\": \"b\" }"},
        {"[1., -01, True]", "[ 1.0, -1.0, 1.0 ]", "{ \"default\": [ 1.0, -1.0, 1.0 ] }"},
        // An exponent mark or sign with no digits after it is dropped.
        {"[04E, 2e+, -3E-]", "[ 4.0, 2.0, -3.0 ]", "{ \"default\": [ 4.0, 2.0, -3.0 ] }"},
        {"04E{", "4.0", "{ \"default\": \"04E{\" }"},
        // Text after the first value is left unread; a lone slash there is not.
        {"[1] x", "[ 1.0 ]", "{ \"default\": \"[1] x\" }"},
        {"{\"a\":1} {\"b\":2}", "{ \"a\": 1.0 }", "{ \"a\": 1.0 }"},
        {"[1]/", "", "{ \"default\": \"[1]\\/\" }"},
        // 512 levels read, 513 do not (json_decode's wrapping adds one to an array text).
        {deepArray, nested(512, "[ ", "1.0", " ]"), ""},
        {nested(511, "[", "1", "]"), nested(511, "[ ", "1.0", " ]"), "{ \"default\": " + nested(511, "[ ", "1.0", " ]") + " }"},
        {nested(513, "[", "1", "]"), "", ""},
        {nested(513, "[", "", "]"), "", ""},
        {deepObject, nested(512, "{ \"a\": ", "1.0", " }"), nested(512, "{ \"a\": ", "1.0", " }")},
        {nested(513, "{\"a\":", "1", "}"), "", ""},
    };
    for (const Case& c : cases) {
        const std::string shown = c.text.substr(0, 40);
        Call parse;
        Held text(Text(c.text.c_str()));
        Invoke(parse, "json_parse", {text});
        if (c.parsed.empty()) {
            EXPECT_EQ(parse.error, "JSON parse error") << shown;
        } else {
            EXPECT_EQ(parse.error, "") << shown;
            if (parse.error.empty()) {
                EXPECT_EQ(Stringify(parse.result), c.parsed) << shown;
            }
        }
        const double map = Decode(c.text.c_str());
        if (c.decoded.empty()) {
            EXPECT_EQ(map, -1) << shown;
        } else {
            EXPECT_GE(map, 0) << shown;
            if (map >= 0) {
                EXPECT_EQ(Encode(map), c.decoded) << shown;
            }
        }
    }
}

TEST_F(JsonTest, DecodeWrapsWhatIsNotAnObject)
{
    double list = Decode("[1,2]");
    RValue* inner = MapValue(list, "default");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->kind & DS_MARKS, DS_MARK_LIST);
    CDS_List* elements = g_DSLists.Get(static_cast<int32_t>(inner->val));
    ASSERT_NE(elements, nullptr);
    ASSERT_EQ(elements->Size(), 2);
    EXPECT_EQ(elements->GetPtr(1)->val, 2);

    struct Case {
        const char* text;
        const char* expected;
    } strings[] = {{"hello", "hello"}, {"", ""}, {"{1", "{1"}, {"  x y  ", "  x y  "}};
    for (const Case& c : strings) {
        double map = Decode(c.text);
        ASSERT_GE(map, 0) << c.text;
        EXPECT_EQ(StringOf(MapValue(map, "default")), c.expected);
    }
    EXPECT_EQ(StringOf(MapValue(Num("json_decode", {Number(3)}), "default")), "3.00");
    EXPECT_EQ(Decode("{\"a"), -1);
    EXPECT_EQ(Decode("{ \"a\" : \"b }"), -1);

    double bom = Decode("\xef\xbb\xbf  {\"a\": 7} ");
    EXPECT_EQ(MapValue(bom, "a")->val, 7);

    double nulls = Decode("{\"a\": null, \"b\": [null], \"c\": {\"d\": true}}");
    EXPECT_EQ(RValue_Kind(MapValue(nulls, "a")), VALUE_PTR);
    EXPECT_EQ(MapValue(nulls, "a")->ptr, nullptr);
    CDS_List* b = g_DSLists.Get(static_cast<int32_t>(MapValue(nulls, "b")->val));
    EXPECT_EQ(RValue_Kind(b->GetPtr(0)), VALUE_UNDEFINED);
    RValue* c = MapValue(nulls, "c");
    EXPECT_EQ(c->kind & DS_MARKS, DS_MARK_MAP);
    // The nested map took its slot before the map holding it.
    EXPECT_LT(c->val, nulls);
    EXPECT_EQ(Encode(nulls), "{ \"b\": [ null ], \"c\": { \"d\": 1.0 }, \"a\": null }"); // bucket order
}

TEST_F(JsonTest, EncodeWritesMapsByTheirMarksAndKeyTexts)
{
    double outer = Decode("{\"inner\": {\"x\": \"y\"}}");
    EXPECT_EQ(Encode(outer), "{ \"inner\": { \"x\": \"y\" } }");
    // The same handle without the mark is a plain number.
    RValue* inner = MapValue(outer, "inner");
    double handle = inner->val;
    inner->kind &= ~DS_MARKS;
    EXPECT_EQ(Encode(outer), "{ \"inner\": " + std::to_string(static_cast<int>(handle)) + ".0 }");
    // A map that holds itself under the mark stops at its second appearance.
    inner->val = outer;
    inner->kind |= DS_MARK_MAP;
    EXPECT_EQ(Encode(outer), "{ \"inner\": { \"inner\": null } }");
    inner->kind &= ~DS_MARKS;

    CDS_Map* keys = g_DSMaps.Get(static_cast<int32_t>(Decode("{}")));
    RValue one = Number(1), half = Number(1.5);
    Held x(Text("x"));
    keys->Add(&one, &x.v);
    keys->Add(&half, &x.v);
    double keysHandle = -1;
    for (int32_t i = 0; i < g_DSMaps.m_length; ++i)
        if (g_DSMaps.Get(i) == keys)
            keysHandle = i;
    std::string text = Encode(keysHandle);
    EXPECT_NE(text.find("\"1\": \"x\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"1.50\": \"x\""), std::string::npos) << text;

    // A string key without a text is written as "", whether or not members came before it.
    const double mixed = Decode("{\"a\": {\"x\": \"y\"}}");
    RValue noText;
    noText.pRefString = nullptr;
    noText.flags = 0;
    noText.kind = VALUE_STRING;
    RValue two = Number(2);
    g_DSMaps.Get(static_cast<int32_t>(mixed))->Add(&noText, &two);
    text = Encode(mixed);
    EXPECT_TRUE(text == "{ \"a\": { \"x\": \"y\" }, \"\": 2.0 }" || text == "{ \"\": 2.0, \"a\": { \"x\": \"y\" } }") << text;

    Call missing;
    Invoke(missing, "json_encode", {Number(-1)});
    EXPECT_EQ(missing.error, "");
    EXPECT_EQ(RValue_Kind(&missing.result), VALUE_STRING);
}

TEST_F(JsonTest, MapsFromTextKeepRepeatedMembersRulesAndLeaveNothingWhenTheTextIsBroken)
{
    auto counts = [] {
        int32_t length = 0;
        return std::make_pair(DsMapPool_Count(&length), DsListPool_Count(&length));
    };
    // A repeated member holding a container: only the last one is made, and the nested map still
    // takes its slot before the map holding it.
    const int32_t repeated = DsMap_FromJsonText("{\"a\": {\"x\": 1}, \"b\": [1], \"a\": {\"y\": 2}}");
    ASSERT_GE(repeated, 0);
    EXPECT_EQ(counts(), std::make_pair(2, 1));
    RValue* a = MapValue(repeated, "a");
    ASSERT_NE(a, nullptr);
    EXPECT_LT(a->val, repeated);
    EXPECT_EQ(Encode(a->val), "{ \"y\": 2.0 }");
    // Keys that differ only after a zero byte are one key, repeated: the last one stays.
    const int32_t zero = DsMap_FromJsonText("{\"k\\u0000x\": 1, \"k\\u0000y\": 2}");
    EXPECT_EQ(MapValue(zero, "k")->val, 2);
    DS_FreeAll();

    for (const char* broken : {"{\"a\": {\"b\": {}}, \"c\": [ {}, [] ], \"d\": }", "{\"a\": {\"b\": []} /* cut", "[{}]",
                               "{\"a\": [{\"b\": 1, \"b\": [", ""}) {
        EXPECT_EQ(DsMap_FromJsonText(broken), -1) << broken;
        EXPECT_EQ(counts(), std::make_pair(0, 0)) << broken;
    }
}
