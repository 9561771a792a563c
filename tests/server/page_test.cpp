// The page's files: served from their folder with their types and a strict
// content security policy; nothing outside the folder, no hidden file, no
// link, no listing. A placeholder while the page is not installed.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/server/server_fixture.h"

namespace zevo::test {
namespace {

namespace fs = std::filesystem;

constexpr char kPolicy[] =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "object-src 'none'; base-uri 'none'; frame-ancestors 'none'; form-action 'self'";

class PageTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    page_ = tree_ + ".page";  // the folder StartServer names with --page-dir
    fs::create_directories(page_ + "/js");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(page_, ignored);
    ServerTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(page_ + "/" + name) << text;
  }
  std::string page_;
};

TEST_F(PageTest, WithoutThePageTheRootIsAPlaceholder) {
  StartServer();
  const Reply reply = Client()->Get("/");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(reply.Header("Content-Security-Policy"), kPolicy);
  EXPECT_NE(reply.body.find("<!DOCTYPE html>"), std::string::npos);
  EXPECT_EQ(reply.body.find("<script"), std::string::npos) << "no inline script";
  EXPECT_EQ(Client()->Get("/index.html").status, 404);
}

TEST_F(PageTest, ThePagesFilesComeWithTheirTypes) {
  Write("index.html", "<!DOCTYPE html><title>page</title>");
  Write("js/app.js", "export {};");
  Write("style.css", "body{}");
  Write("logo.svg", "<svg/>");
  Write("logo.png", "PNG");
  Write("font.woff2", "wOF2");
  StartServer();
  const struct {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", "text/html; charset=utf-8", "<!DOCTYPE html><title>page</title>"},
      {"/index.html", "text/html; charset=utf-8", "<!DOCTYPE html><title>page</title>"},
      {"/js/app.js", "text/javascript; charset=utf-8", "export {};"},
      {"/style.css", "text/css; charset=utf-8", "body{}"},
      {"/logo.svg", "image/svg+xml", "<svg/>"},
      {"/logo.png", "image/png", "PNG"},
      {"/font.woff2", "font/woff2", "wOF2"},
  };
  for (const auto& c : cases) {
    const Reply reply = Client()->Get(c.path);
    EXPECT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(reply.Header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(reply.body, c.body) << c.path;
    EXPECT_EQ(reply.Header("Content-Security-Policy"), kPolicy) << c.path;
    EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << c.path;
  }
}

TEST_F(PageTest, NothingButThePagesOwnFilesIsServed) {
  Write("index.html", "page");
  Write(".hidden.js", "secret");
  Write("notes.txt", "not a page file");
  Write("js/app.js", "export {};");
  std::ofstream(tree_ + "/outside.js") << "outside";
  fs::create_symlink(tree_ + "/outside.js", page_ + "/link.js");
  fs::create_directory_symlink(tree_, page_ + "/tree");
  ASSERT_EQ(mkfifo((page_ + "/pipe.js").c_str(), 0600), 0);
  StartServer();
  for (const char* path : {"/.hidden.js", "/notes.txt", "/link.js", "/tree/outside.js",
                           "/js/../index.html", "/js/", "/js", "/%2e%2e/outside.js",
                           "/js//app.js", "/pipe.js", "/missing.js"}) {
    const Reply reply = Client()->Get(path);
    EXPECT_EQ(reply.status, 404) << path << ": " << reply.body;
    EXPECT_EQ(reply.body.find("outside"), std::string::npos) << path;
  }
}

}  // namespace
}  // namespace zevo::test
