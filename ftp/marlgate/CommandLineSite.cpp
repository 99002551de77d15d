/*
 * Turns the program's arguments into one site record, counting the address and login fields back
 * from the last parameter. CommandLineSite does not check the count itself, so ask
 * HasCommandLineSite first.
 */
#include "ftp/marlgate/CommandLineSite.h"

namespace qm::marlgate {

bool HasCommandLineSite(const std::vector<std::string>& arguments) {
    return arguments.size() > kCommandLineSiteParameters;
}

TMyData CommandLineSite(const std::vector<std::string>& arguments) {
    // With 7 parameters count is 7, so address, user, password and folder come from 2, 3, 4 and 5.
    const int count = static_cast<int>(arguments.size()) - 1;
    const auto parameter = [&arguments](int number) {
        return number < 0 || number >= static_cast<int>(arguments.size())
                   ? std::string()
                   : arguments[static_cast<std::size_t>(number)];
    };
    TMyData record;
    record.Description = parameter(1);
    record.SiteAddress = parameter(count - 5);
    record.UserName = parameter(count - 4);
    record.Password = parameter(count - 3);
    record.DefaultDir = parameter(count - 2);
    record.PassiveMode = parameter(count - 1) != "False";
    record.Anonymous = false;
    return record;
}

} // namespace qm::marlgate
