// A successful OpenRenderWindow, call by call: the class, the display-mode record,
// the styles and rectangle, the window, the pixel format, and the GL state it leaves.
#include <cstring>

#include "tests/contract/contract_fixture.h"
#include "tests/scene/gl_readback.h"

namespace {

using contract::Names;

class OpenSequenceTest : public ContractTest {};

TEST_F(OpenSequenceTest, WindowedMakesExactlyTheseCalls) {
    ASSERT_TRUE(contract::OpenWindowed());
    EXPECT_EQ(contract::NamesFrom(0), contract::Concatenate({contract::openUntilClassRegistered,
                                                               contract::openFromWindowRect}));
}

TEST_F(OpenSequenceTest, FullScreenSwitchesTheDisplayAfterRegisteringTheClass) {
    ASSERT_TRUE(contract::OpenFullScreen());
    EXPECT_EQ(contract::NamesFrom(0),
              contract::Concatenate({contract::openUntilClassRegistered, contract::fullScreenSwitch,
                                     contract::openFromWindowRect}));
}

}  // namespace
