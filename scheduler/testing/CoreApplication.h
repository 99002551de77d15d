#pragma once
// One QCoreApplication for the whole run of a test program that needs the event loop
// or the bus, made before the first test and destroyed after the last.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace qm::testing {

class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[5] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};

inline ::testing::Environment* const kCoreApplication =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace qm::testing
