"""Two-step logins through Debian's pam_oath and bearer tokens, against the
real `zevo-api serve` on a copy of the sample tree."""
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

PROGRAM = os.environ["ZEVO_API_PROGRAM"]
SAMPLE = os.environ["ZEVO_SAMPLE_TREE"]
# Each test copies the tree: a wrong or empty variable must not make that a
# copy of the machine's root.
if not os.path.isfile(os.path.join(SAMPLE, "etc/pam.d/zevo-admin")):
    raise SystemExit(f"ZEVO_SAMPLE_TREE is not a sample tree: {SAMPLE!r}")
PASSWORD = "a long enough pass phrase"
OATH_LINE = "auth      required  pam_oath.so usersfile=/etc/zevo/totp window=1 digits=6\n"


def read(path):
    with open(path) as f:
        return f.read()


def run(tree, *args, stdin=""):
    return subprocess.run([PROGRAM, "--root", tree, *args], input=stdin, text=True,
                          capture_output=True, timeout=60)


def enroll(tree, user):
    """Enrolls through the terminal dialogue: reads the URI, answers with the
    current code from oathtool. Returns the base32 secret."""
    child = subprocess.Popen([PROGRAM, "--root", tree, "totp", "enroll", user],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    uri = ""
    while not uri.startswith("otpauth://"):
        line = child.stdout.readline()
        if not line:
            raise AssertionError("no URI: " + child.stderr.read())
        uri = line.strip()
    secret = urllib.parse.parse_qs(urllib.parse.urlparse(uri).query)["secret"][0]
    out, err = child.communicate(code(secret) + "\n", timeout=60)
    if child.returncode != 0:
        raise AssertionError(err)
    return secret


def code(secret, at=None):
    args = ["oathtool", "--totp", "--base32", secret]
    if at is not None:
        args += ["--now", time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(at))]
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip()


class Server:
    def __init__(self, tree, env=None):
        self.process = subprocess.Popen(
            [PROGRAM, "--root", tree, "--log-stderr", "serve", "--listen", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
            env={**os.environ, **(env or {})})
        line = self.process.stdout.readline()
        match = re.search(r"listening on http://127\.0\.0\.1:(\d+)", line)
        if not match:
            self.process.kill()
            raise AssertionError("no listening line: " + line)
        self.base = "http://127.0.0.1:" + match.group(1)

    def stop(self):
        self.process.terminate()
        code = self.process.wait(timeout=60)
        self.process.stdout.close()
        return code

    def request(self, path, body=None, headers=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, headers=headers or {},
                                         method="GET" if body is None else "POST")
        if body is not None:
            request.add_header("Content-Type", "application/json")
        try:
            with urllib.request.urlopen(request, timeout=60) as reply:
                return reply.status, json.loads(reply.read() or b"null"), reply.headers
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read() or b"null"), error.headers

    def login(self, user, password):
        return self.request("/api/login", {"user": user, "password": password})

    def answer(self, step, text):
        return self.request("/api/login", {"step": step, "answer": text})


class TreeTest(unittest.TestCase):
    def setUp(self):
        self.tree = tempfile.mkdtemp(prefix="second-factor.")
        subprocess.run(["cp", "-a", SAMPLE + "/.", self.tree], check=True)
        os.chmod(self.tree + "/etc/shadow", 0o640)
        self.assertEqual(run(self.tree, "passwd", "admin", stdin=PASSWORD + "\n").returncode, 0)
        self.server = None

    def tearDown(self):
        if self.server:
            self.server.stop()
        shutil.rmtree(self.tree, ignore_errors=True)

    def switch_on_codes(self):
        pam = self.tree + "/etc/pam.d/zevo-admin"
        text = read(pam)
        # The package's commented line, switched on as the README says.
        self.assertIn("#auth      required  pam_oath.so", text)
        with open(pam, "w") as f:
            f.write(text.replace("#auth      required  pam_oath.so", "auth      required  pam_oath.so"))


class TwoStepLoginTest(TreeTest):
    def test_a_code_from_the_printed_uri_logs_in_once(self):
        self.switch_on_codes()
        secret = enroll(self.tree, "admin")
        line = read(self.tree + "/etc/zevo/totp")
        self.assertRegex(line, r"^HOTP/T30\tadmin\t-\t[0-9a-f]{40}\n$")
        self.assertEqual(os.stat(self.tree + "/etc/zevo/totp").st_mode & 0o777, 0o600)
        self.server = Server(self.tree)

        status, reply, _ = self.server.login("admin", PASSWORD)
        self.assertEqual(status, 200, reply)
        prompt = reply["data"]
        self.assertIn("One-time password", prompt["prompt"])
        self.assertFalse(prompt["echo"])
        self.assertRegex(prompt["step"], "^[0-9a-f]{64}$")
        now_code = code(secret)
        status, reply, headers = self.server.answer(prompt["step"], now_code)
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["data"]["user"], "admin")
        self.assertIn("zevo_session=", headers["Set-Cookie"])

        # The step token is spent, and the code too (pam_oath keeps the last one).
        status, spent, _ = self.server.answer(prompt["step"], now_code)
        self.assertEqual(status, 401)
        status, reply, _ = self.server.login("admin", PASSWORD)
        status, reused, _ = self.server.answer(reply["data"]["step"], now_code)
        self.assertEqual(status, 401)
        self.assertEqual(reused, spent)

        # A wrong password is asked its code as well and refused only at the end.
        status, reply, _ = self.server.login("admin", "not the password")
        self.assertEqual(status, 200, reply)
        started = time.monotonic()
        status, wrong, _ = self.server.answer(reply["data"]["step"], code(secret, time.time() + 60))
        self.assertEqual(status, 401)
        self.assertEqual(wrong, spent)
        self.assertGreaterEqual(time.monotonic() - started, 1.9)

        # A name without a secret, or none at all, gets a prompt of the same
        # kind, at the same time, once the server has seen one: the prompt
        # tells nothing.
        for name in ("nobody-here", "admin"):
            started = time.monotonic()
            status, decoy, _ = self.server.login(name, "not the password")
            self.assertEqual(status, 200, decoy)
            self.assertGreaterEqual(time.monotonic() - started, 1.9, name)
            self.assertEqual(decoy["data"]["prompt"], prompt["prompt"].replace("admin", name))
            self.assertEqual(self.server.answer(decoy["data"]["step"], "123456")[0], 401)
        self.assertEqual(run(self.tree, "totp", "remove", "admin").returncode, 0)
        self.assertNotIn("admin", read(self.tree + "/etc/zevo/totp"))

    def test_a_step_token_is_bound_to_its_address(self):
        self.switch_on_codes()
        secret = enroll(self.tree, "admin")
        self.server = Server(self.tree)
        status, reply, _ = self.server.login("admin", PASSWORD)
        self.assertEqual(status, 200, reply)
        step = reply["data"]["step"]
        # The same server from another loopback address.
        other = subprocess.run(
            ["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--interface", "127.0.0.2",
             "-H", "Content-Type: application/json",
             "-d", json.dumps({"step": step, "answer": code(secret)}), self.server.base + "/api/login"],
            capture_output=True, text=True, timeout=60)
        self.assertEqual(other.stdout, "401")
        # Its own client still goes on with it.
        status, reply, _ = self.server.answer(step, code(secret))
        self.assertEqual(status, 200, reply)

        # A stop ends a login waiting for its code, and the server exits cleanly.
        self.assertEqual(self.server.login("admin", PASSWORD)[0], 200)
        started = time.monotonic()
        server, self.server = self.server, None
        self.assertEqual(server.stop(), 0)
        self.assertLess(time.monotonic() - started, 30)

    def test_enrolment_keeps_nothing_without_the_current_code(self):
        child = run(self.tree, "totp", "enroll", "admin", stdin="000000\n")
        self.assertEqual(child.returncode, 2)
        self.assertIn("otpauth://totp/", child.stdout)
        self.assertIn("nothing was kept", child.stderr)
        self.assertFalse(os.path.exists(self.tree + "/etc/zevo/totp"))
        self.assertEqual(run(self.tree, "totp", "enroll", "root", stdin="1\n").returncode, 2)


class TokenTest(TreeTest):
    def create(self, name, *extra):
        made = run(self.tree, "token", "create", "admin", name, *extra)
        self.assertEqual(made.returncode, 0, made.stderr)
        return made.stdout.strip()

    def test_a_token_acts_as_its_user_until_revoked_or_expired(self):
        token = self.create("ansible")
        self.assertRegex(token, "^[0-9a-f]{64}$")
        text = read(self.tree + "/etc/zevo/tokens")
        self.assertNotIn(token, text)
        self.assertEqual(os.stat(self.tree + "/etc/zevo/tokens").st_mode & 0o777, 0o600)
        self.server = Server(self.tree)
        bearer = {"Authorization": "Bearer " + token}
        status, reply, _ = self.server.request("/api/call/ZEVO.Core.FileServ.SMB/3/get", {}, bearer)
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["data"]["workgroup"], "WORKGROUP")
        # A change with no CSRF token: no browser sends a bearer token by itself.
        status, reply, _ = self.server.request(
            "/api/call/ZEVO.Core.FileServ.SMB/3/set", {"enable_samba": False, "workgroup": "OFFICE"}, bearer)
        self.assertEqual(reply, {"success": True, "data": None})
        # Never a page session.
        self.assertEqual(self.server.request("/api/session", None, bearer)[0], 401)
        status, listed, _ = self.server.request("/api/tokens", None, bearer)
        self.assertEqual([t["name"] for t in listed["data"]["tokens"]], ["ansible"])
        self.assertIsNotNone(listed["data"]["tokens"][0]["last_used"])
        self.assertNotIn(token, json.dumps(listed))

        listing = run(self.tree, "token", "list")
        self.assertIn("ansible\tadmin", listing.stdout)
        self.assertEqual(run(self.tree, "token", "revoke", "ansible").returncode, 0)
        self.assertEqual(self.server.request("/api/list", None, bearer)[0], 401)

        expired = self.create("short", "--expires", "1")
        lines = read(self.tree + "/etc/zevo/tokens").splitlines()
        fields = lines[0].split("\t")
        fields[4] = str(int(time.time()) - 1)
        with open(self.tree + "/etc/zevo/tokens", "w") as f:
            f.write("\t".join(fields) + "\n")
        self.assertEqual(self.server.request("/api/list", None,
                                             {"Authorization": "Bearer " + expired})[0], 401)

    def test_wrong_tokens_never_lock_the_password_login(self):
        self.server = Server(self.tree, {"ZEVO_LOGIN_LOCKOUT_SECONDS": "30"})
        statuses = [self.server.request("/api/list", None, {"Authorization": "Bearer " + "0" * 64})[0]
                    for _ in range(7)]
        self.assertEqual(statuses[:5], [401] * 5)
        self.assertEqual(statuses[5:], [429, 429])
        status, reply, _ = self.server.login("admin", PASSWORD)
        self.assertEqual(status, 200, reply)

    def test_the_page_revokes_its_users_tokens(self):
        token = self.create("backup")
        self.server = Server(self.tree)
        status, reply, headers = self.server.login("admin", PASSWORD)
        session = {"Cookie": headers["Set-Cookie"].split(";")[0],
                   "X-CSRF-Token": reply["data"]["csrf_token"]}
        status, listed, _ = self.server.request("/api/tokens", None, session)
        self.assertEqual(listed["data"]["tokens"][0]["name"], "backup")
        self.assertEqual(self.server.request("/api/tokens/backup/revoke", {}, session)[0], 200)
        self.assertEqual(self.server.request("/api/tokens/backup/revoke", {}, session)[0], 404)
        self.assertEqual(self.server.request("/api/list", None,
                                             {"Authorization": "Bearer " + token})[0], 401)


if __name__ == "__main__":
    unittest.main(verbosity=2)
