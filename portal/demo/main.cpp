// A small command-line look at the core: how the built app sees the site's
// values and the addresses given on the command line.
#include "portal/build_config.hpp"
#include "portal/core/site_values.hpp"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  const auto& flavor = qlm::buildFlavor();
  auto made = qlm::makeAppValues(qlm::build::siteAddress, flavor, std::nullopt);
  if (auto* error = std::get_if<qlm::StartUpError>(&made)) {
    std::fprintf(stderr, "[qlm] cannot start: %s\n", error->message.c_str());
    return 1;
  }
  const auto& values = std::get<qlm::AppValues>(made);
  std::cout << values.appFlavor.name << " (" << values.appFlavor.id << ")\n"
            << "home: " << values.homeURL.absoluteString() << "\n"
            << "user agent: " << qlm::composeUserAgent("<engine>", flavor, {}, values.siteURL.host().value_or(""))
            << "\n";
  for (int i = 1; i < argc; ++i) {
    auto url = qlm::Url::parse(argv[i]);
    std::cout << argv[i] << ": " << (url ? "parses" : "does not parse") << "\n";
  }
  return 0;
}
