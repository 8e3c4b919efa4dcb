// One headless run of the program that dumps its pictures, shared by the
// tests of a suite: made once, then read picture by picture.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_zelm.h"

class DumpedRun {
public:
    // `args` without --dump, which is added with a fresh folder.
    DumpedRun(const std::string& tag, std::vector<std::string> args) : dir_(make_temp_dir(tag))
    {
        args.push_back("--dump");
        args.push_back(dir_);
        result_ = run_program(args);
    }

    const RunResult& result() const { return result_; }

    // Exit code 0 after the closing lines, as every run of the suite must end.
    void expect_ended_normally() const
    {
        EXPECT_EQ(result_.exit_code, 0) << result_.err;
        EXPECT_NE(result_.out.find("VEXTRAL, ZELM V1.42.23111998\n\n"), std::string::npos) << result_.out;
    }

    std::string frame(int pass) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", pass);
        return dir_ + name;
    }

    // A picture that cannot be read fails the test and reads as all 255.
    IndexedPicture picture(int pass) const
    {
        IndexedPicture p;
        std::string error;
        if (!read_indexed_png(frame(pass), p, error)) ADD_FAILURE() << error;
        if (p.indices.size() != 64000) p.indices.assign(64000, 255);
        return p;
    }

private:
    std::string dir_;
    RunResult result_;
};
