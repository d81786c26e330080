// A suite whose cases each run the layer in a forked process of their own (the
// layer's connection opens once a process), all on one private Xvfb that this
// process starts. gtest's "fast" death tests fork without starting anew, so the
// children share the server and whatever the suite made on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "harness/x_server.h"

namespace vorntest {

class ForkedLayerSuite {
public:
    // The server's own connection (the suite's, not the layer's); null when it did not start.
    static Display* StartServer() {
        GTEST_FLAG_SET(death_test_style, "fast");
        server_ = XServer::Start(ServerKind::Xvfb, &whyNoServer_).release();
        if (server_ == nullptr) return nullptr;
        setenv("DISPLAY", server_->Name().c_str(), 1);
        return server_->Connection();
    }
    static void StopServer() {
        delete server_;
        server_ = nullptr;
    }
    static void ExpectServer() { ASSERT_NE(server_, nullptr) << whyNoServer_; }

private:
    static inline XServer* server_ = nullptr;
    static inline std::string whyNoServer_;
};

}  // namespace vorntest
