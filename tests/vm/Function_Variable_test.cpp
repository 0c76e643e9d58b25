/*
 * Calls the struct and global variable built-ins by name and checks the values, kinds and error
 * texts they give back. Each test runs its calls in order against one target, so a later
 * expectation depends on what the earlier calls stored or removed.
 */
#include "Builtin_Call.h"

#include "vm/Code_Variable.h"

namespace {

class VariableBuiltins : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Function_Misc_Init();
    }
};

TEST_F(VariableBuiltins, StructMembersByName)
{
    ZqObjectBase* s = NewStruct();
    RValue target = Object(s);
    Held hp(Text("hp"));
    Call set;
    Invoke(set, "variable_struct_set", {target, hp.v, Number(1)});
    EXPECT_EQ(set.error, "");
    // The post form answers the value it replaces and the pre form the one it stores: with 1
    // stored, post with 2 gives 1, then pre with 2 gives 2.
    Call post;
    Invoke(post, "variable_struct_set_post", {target, hp.v, Number(2)});
    EXPECT_EQ(post.result.val, 1.0);
    Call pre;
    Invoke(pre, "variable_struct_set_pre", {target, hp.v, Number(2)});
    EXPECT_EQ(pre.result.val, 2.0);
    EXPECT_EQ(Num("variable_struct_get", {target, hp.v}), 2.0);
    Call exists;
    Invoke(exists, "variable_struct_exists", {target, hp.v});
    EXPECT_EQ(exists.result.val, 1.0);
    EXPECT_EQ(Num("variable_struct_names_count", {target}), 1.0);
    Call names;
    Invoke(names, "variable_struct_get_names", {target});
    ASSERT_EQ(RValue_Kind(&names.result), VALUE_ARRAY);
    ASSERT_EQ(names.result.pArray->m_length, 1);
    EXPECT_EQ(StringOf(&names.result.pArray->m_elements[0]), "hp");

    Call remove;
    Invoke(remove, "variable_struct_remove", {target, hp.v});
    Call gone;
    Invoke(gone, "variable_struct_exists", {target, hp.v});
    EXPECT_EQ(gone.result.val, 0.0);
    // The count goes from 1 back to 0, so removal takes the name away rather than leaving it with
    // an undefined value.
    EXPECT_EQ(Num("variable_struct_names_count", {target}), 0.0);

    Held internal(Text("@@secret"));
    EXPECT_EQ(Error("variable_struct_set", {target, internal.v, Number(1)}),
              "illegal to use internal names (names that start with @@)");
    // A target that is no struct is answered with -1, which keeps it apart from a struct without
    // members, whose count is 0.
    EXPECT_EQ(Num("variable_struct_names_count", {Number(123456)}), -1.0);
    Call missing;
    // Only the set reports the internal name as an error; reading it gives undefined.
    Invoke(missing, "variable_struct_get", {target, internal.v});
    EXPECT_EQ(RValue_Kind(&missing.result), VALUE_UNDEFINED);
}

TEST_F(VariableBuiltins, Globals)
{
    Held name(Text("corelib_test_score"));
    Call set;
    Invoke(set, "variable_global_set", {name.v, Number(42)});
    EXPECT_EQ(set.error, "");
    EXPECT_EQ(Num("variable_global_get", {name.v}), 42.0);
    Call exists;
    Invoke(exists, "variable_global_exists", {name.v});
    EXPECT_EQ(exists.result.val, 1.0);
    Held never(Text("corelib_never_used_name"));
    Call unknown;
    // An unknown global reads as undefined, so a caller must check the kind and not the number.
    Invoke(unknown, "variable_global_get", {never.v});
    EXPECT_EQ(RValue_Kind(&unknown.result), VALUE_UNDEFINED);
    Held x(Text("x"));
    Call builtin;
    Invoke(builtin, "variable_global_get", {x.v});
    EXPECT_EQ(RValue_Kind(&builtin.result), VALUE_UNDEFINED);
}

} // namespace
