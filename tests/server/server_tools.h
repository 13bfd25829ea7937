#pragma once
// What several server tests share besides the server and the client: lectio-admin against the
// test cluster, and the mails the SMTP sink received.
#include <string>
#include <vector>

namespace lectio_test {

// Runs lectio-admin --database <test cluster> ARGUMENTS with `input` on standard input;
// its exit status (-1 when a signal ended it), and its standard output in `output`.
int runAdmin(const std::string& arguments, const std::string& input, std::string& output);

// The messages the sink holds for `address`.
std::vector<std::string> mailsTo(const std::string& address);
// Waits (up to about 5 s) until the sink holds at least `count` messages for `address`.
std::vector<std::string> waitForMailsTo(const std::string& address, std::size_t count = 1);
// The reset code a mail carries ("" when it has none).
std::string resetCodeIn(const std::string& mail);

}  // namespace lectio_test
