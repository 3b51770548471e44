// The shipped module, loaded with dlopen and driven through its exported
// names, as a host drives it.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "flickwright/plugin_abi.h"
#include "memory_host.h"

namespace {

// Opens the module before each test and looks its entry points up by name. Pointers from Resolve
// are valid only until TearDown closes the module.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = dlopen(FW_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp, when module_ is still null.
        if (module_ != nullptr) dlclose(module_);
    }
    template <typename Function>
    Function Resolve(const char* name) {
        // A missing name gives null, and the cast checks no signature, so Function must match the
        // export.
        return reinterpret_cast<Function>(dlsym(module_, name));
    }
    void* module_ = nullptr;
};

TEST_F(ModuleTest, OpenBeforeInitIsNullThenInitFillsInfo) {
    const auto openVideo = Resolve<FwOpenVideoFunction>("OpenVideo");
    const auto initPlugin = Resolve<FwInitPluginFunction>("InitPlugin");
    const auto getVideoFormat = Resolve<FwGetVideoFormatFunction>("GetVideoFormat");
    ASSERT_TRUE(openVideo && initPlugin && getVideoFormat);
    StreamInfo stream{};
    // No host table has been handed over yet, so the name can't matter.
    EXPECT_EQ(openVideo("anything", &stream), nullptr);
    PluginInfo info{};
    EXPECT_EQ(initPlugin(&info, fwtest::MemoryHost::Instance().table()), 1);
    EXPECT_STREQ(info.name, "Flick Wright");
    EXPECT_EQ(info.capabilities, 0x40u);
    EXPECT_STREQ(getVideoFormat(nullptr), "Flick Wright");
    EXPECT_EQ(openVideo("no such file", &stream), nullptr);
    EXPECT_EQ(fwtest::MemoryHost::Instance().openHandles(), 0u);
}

}  // namespace
