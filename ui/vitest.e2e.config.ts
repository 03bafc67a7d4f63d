import { defineConfig } from 'vitest/config';

// Browser tests against the built interface in ui/dist (run `npm run build` first).
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // One browser at a time is plenty for this machine.
    fileParallelism: false,
  },
});
