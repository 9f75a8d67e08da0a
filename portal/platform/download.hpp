#pragma once
// A download the engine started from a navigation or a response.
#include "portal/core/url.hpp"
#include "portal/platform/once.hpp"
#include "portal/platform/web_types.hpp"

#include <memory>
#include <optional>
#include <string>

namespace qlm {

class WebView;
class Download;

// Called on the main thread.
class DownloadDelegate {
 public:
  virtual ~DownloadDelegate() = default;
  // Answer a file URL to write to, or none to cancel; may be answered later.
  virtual void decideDestination(const std::shared_ptr<Download>& download, const std::string& suggestedFilename,
                                 Once<std::optional<Url>> answer) = 0;
  virtual void downloadDidFinish(const std::shared_ptr<Download>& download) = 0;
  // Resume data is not offered: a download is never resumed.
  virtual void downloadDidFail(const std::shared_ptr<Download>& download, const LoadError& error) = 0;
};

class Download {
 public:
  virtual ~Download() = default;
  // The view it came from, when it still exists.
  virtual std::shared_ptr<WebView> webView() const = 0;
  // Set when the navigation became a download; held weakly.
  virtual void setDelegate(std::weak_ptr<DownloadDelegate> delegate) = 0;
};

}  // namespace qlm
