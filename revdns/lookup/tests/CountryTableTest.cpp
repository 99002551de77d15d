#include "revdns/lookup/CountryTable.h"
#include "platform/testing/TestSupport.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::testing;

TEST(CountryTable, CountryCodeIsTheLowerCasedLastLabel) {
    struct Case {
        const char* hostName;
        const char* code;
    } cases[] = {
        {"WWW.Example.CO.UK", "uk"},
        {" host.example.COM \t", "com"},
        {"a.b.info", "info"},
        {"localhost", "Unknown"},      // no dot
        {"host.example.", "Unknown"},  // empty last label
        {"host.example. ", "Unknown"}, // the same after trimming
        {"host.3com", "Unknown"},      // starts with a digit
        {" 10.1.2.3", "Unknown"},      // a failed look-up stores the address
        {"", "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountryCodeOf(c.hostName), c.code) << c.hostName;
    EXPECT_EQ(CountryCodeOf("x." + std::string(300, 'q')), std::string(200, 'q'));
}

TEST(CountryTable, LoadsColumnsByNameAndReplacesItsContents) {
    TempDir program;
    // Columns in another order, an extra column, CRLF lines, a blank line, a code listed
    // twice (the first row counts), a row without region and a Windows-1252 region.
    WriteFile(program / "DataMain/Councode.txt", "Extra\tRegion\tCountryName\tCountryCode\r\n"
                                                 "x\tEurope\tUnited Kingdom\tuk\r\n"
                                                 "\r\n"
                                                 "x\tElsewhere\tUnited Kingdom again\tuk\r\n"
                                                 "x\t\tNo region\tnr\r\n"
                                                 "x\tR\xe9union\tSomewhere\tre\r\n");
    TMDM mdm;
    mdm.BasePath = program.path();
    EXPECT_FALSE(mdm.TableCountryOpen());
    mdm.LoadCountryTable();
    EXPECT_TRUE(mdm.TableCountryOpen());
    EXPECT_EQ(mdm.Region("uk"), "Europe");
    EXPECT_EQ(mdm.Region("UK"), "");
    EXPECT_EQ(mdm.Region("nr"), "");
    EXPECT_EQ(mdm.Region("re"), "R\xc3\xa9union");
    EXPECT_EQ(mdm.Region("x"), "");

    WriteFile(program / "DataMain/Councode.txt", "CountryCode\tRegion\nde\tEurope\n");
    mdm.LoadCountryTable();
    EXPECT_EQ(mdm.Region("uk"), "");
    EXPECT_EQ(mdm.Region("de"), "Europe");

    TempDir empty;
    mdm.BasePath = empty.path();
    EXPECT_THROW(mdm.LoadCountryTable(), CountryTableError);
}
