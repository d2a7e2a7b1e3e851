// Which handler results the screens treat as a refusal, and the words they show for it.
#include "Scripts/Network/Restful.h"

#include <gtest/gtest.h>

using engine::JsonValue;

namespace {

TEST(RestfulRefusal, OnlyANumberErrcodeAboveZeroRefuses) {
    struct Case {
        const char* result;
        bool refused;
        const char* message;
    };
    const Case cases[] = {
        {R"({"errcode":3,"msg":"Wrong password"})", true, "Wrong password"},
        {R"({"errcode":404})", true, ""},
        {R"({"errcode":0.5,"msg":"half"})", true, "half"},
        {R"({"errcode":1e12})", true, ""},
        {R"({"errcode":0,"msg":"fine"})", false, "fine"},
        {R"({"errcode":-1})", false, ""},
        {R"({"errcode":"3","msg":"text code"})", false, "text code"},
        {R"({"errcode":null})", false, ""},
        {R"({"msg":7})", false, ""},
        {R"({"score":5})", false, ""},
        {R"([1,2])", false, ""},
        {R"("errcode")", false, ""},
    };
    for (const Case& c : cases) {
        const JsonValue result = JsonValue::parse(c.result);
        EXPECT_EQ(Restful::IsRefused(result), c.refused) << c.result;
        EXPECT_EQ(Restful::RefusalMessage(result), c.message) << c.result;
    }
}

} // namespace
