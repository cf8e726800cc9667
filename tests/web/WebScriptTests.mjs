// tools/web.sh --serve on a port that another program listens on: one line that says so and
// how to choose another, a non-zero exit and no traceback, before anything is built.
//   node WebScriptTests.mjs --script <tools/web.sh>

import { spawnSync } from "node:child_process";
import { createServer } from "node:net";
import { options, report } from "./support.mjs";

const { script } = options();
const busy = createServer();
await new Promise((resolve) => busy.listen(0, "127.0.0.1", resolve));
const { port } = busy.address();

try {
    const run = spawnSync("bash", [script, "--serve"], { env: { ...process.env, PORT: String(port) }, encoding: "utf8", timeout: 120000 });
    const lines = `${run.stdout}${run.stderr}`.split("\n").filter((line) => line !== "");
    report(
        "web.sh --serve on a busy port says so in one line, with how to choose another, and fails",
        run.status !== 0 && run.status !== null && lines.length === 1 && lines[0].includes(`port ${port} is busy`) && /PORT=\d+ tools\/web\.sh --serve/.test(lines[0])
            ? null
            : `exit status ${run.status}, ${JSON.stringify(lines.slice(0, 6))}`,
    );
} finally {
    busy.close();
}
