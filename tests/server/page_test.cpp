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

// Gives each test its own page folder beside tree_. It exists before the server starts but holds
// only an empty js folder until the test writes into it.
class PageTest : public ServerTest {
 protected:
  // The base runs first because page_ is built from tree_.
  void SetUp() override {
    ServerTest::SetUp();
    page_ = tree_ + ".page";  // the folder StartServer names with --page-dir
    fs::create_directories(page_ + "/js");
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure instead of throwing, so the base TearDown
    // still runs.
    std::error_code ignored;
    fs::remove_all(page_, ignored);
    ServerTest::TearDown();
  }
  // Creates or truncates the file and closes it before returning. The parent folder must exist,
  // and SetUp makes only js.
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
  // logo.png holds just the text PNG, so its type cannot come from a valid image inside; / and
  // /index.html must give the same file.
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

// Every file carries validators; a client that holds it as it is gets 304
// without a body, one that holds an older copy gets the new one.
TEST_F(PageTest, ValidatorsAnswer304ForAFileTheClientHolds) {
  Write("style.css", "body{}");
  StartServer();
  httplib::Client client("127.0.0.1", server_.port());
  const auto first = client.Get("/style.css");
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  const std::string modified = first->get_header_value("Last-Modified");
  // A leading quote means a strong tag; a weak one would begin with W/.
  EXPECT_EQ(etag.front(), '"');
  EXPECT_NE(modified.find(" GMT"), std::string::npos) << modified;

  // A 304 is due when any tag in the list matches, with the W/ prefix ignored, and for *, which
  // matches any existing file. The 1970 date is older than the file, so the file counts as changed
  // and comes whole.
  const struct {
    const char* header;
    std::string value;
    int status;
  } cases[] = {
      {"If-None-Match", etag, 304},
      {"If-None-Match", "W/" + etag, 304},
      {"If-None-Match", "\"other\", " + etag, 304},
      {"If-None-Match", "*", 304},
      {"If-None-Match", "\"other\"", 200},
      {"If-Modified-Since", modified, 304},
      {"If-Modified-Since", "Thu, 01 Jan 1970 00:00:00 GMT", 200},
  };
  for (const auto& c : cases) {
    const auto reply = client.Get("/style.css", {{c.header, c.value}});
    ASSERT_TRUE(reply) << c.header << ": " << c.value;
    EXPECT_EQ(reply->status, c.status) << c.header << ": " << c.value;
    EXPECT_EQ(reply->body, c.status == 304 ? "" : "body{}") << c.header << ": " << c.value;
    EXPECT_EQ(reply->get_header_value("ETag"), etag);
  }

  // The text grows from 6 to 15 bytes while the server runs, so the two versions differ in size
  // even if both are written within the same second.
  Write("style.css", "body{color:red}");
  const auto changed = client.Get("/style.css", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "body{color:red}");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

TEST_F(PageTest, NothingButThePagesOwnFilesIsServed) {
  // index.html and js/app.js are real, so /js/../index.html and /js//app.js would find a file if
  // the server tidied such paths instead of refusing them.
  Write("index.html", "page");
  Write(".hidden.js", "secret");
  Write("notes.txt", "not a page file");
  Write("js/app.js", "export {};");
  std::ofstream(tree_ + "/outside.js") << "outside";
  // Both links lead to outside.js, whose .js ending is one the page may serve, so the refusal has
  // to come from the link.
  fs::create_symlink(tree_ + "/outside.js", page_ + "/link.js");
  fs::create_directory_symlink(tree_, page_ + "/tree");
  // Opening a FIFO for reading normally waits for a writer, and none comes here, so a server that
  // opened it before checking the file type could hang.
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
