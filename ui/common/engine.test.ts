import { describe, expect, it, vi } from 'vitest';
import { createEngineLoader, shareLoad } from './engine';
import type { EngineFactory, EngineFactoryOptions, EngineModule } from './engine-types';

const SCRIPT_URL = 'https://app.test/engine/pendra_engine.js';

function fakeModule(tag: string): EngineModule {
  return { Engine: class {} as unknown as EngineModule['Engine'], version: () => tag };
}

/** A promise the test settles by hand, to hold a load open while others call. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** A loader over a fake factory whose runs the test settles one by one. */
function loaderWithFakeFactory() {
  const runs: Array<ReturnType<typeof deferred<EngineModule>>> = [];
  const options: EngineFactoryOptions[] = [];
  const factory: EngineFactory = vi.fn((opts?: EngineFactoryOptions) => {
    options.push(opts ?? {});
    const run = deferred<EngineModule>();
    runs.push(run);
    return run.promise;
  });
  const obtainFactory = vi.fn(async () => factory);
  const load = createEngineLoader(() => SCRIPT_URL, obtainFactory);
  return { load, factory, obtainFactory, runs, options };
}

describe('engine loader', () => {
  it('gives concurrent and later callers the one module from a single load', async () => {
    const { load, factory, runs } = loaderWithFakeFactory();
    const callers = [load(), load(), load()];
    await vi.waitFor(() => expect(runs).toHaveLength(1));
    const module = fakeModule('1');
    runs[0]!.resolve(module);

    for (const got of await Promise.all(callers)) expect(got).toBe(module);
    expect(await load()).toBe(module);
    expect(factory).toHaveBeenCalledTimes(1);
  });

  it('forgets a failed start so the next call loads again', async () => {
    const { load, factory, runs } = loaderWithFakeFactory();
    const first = [load(), load()];
    await vi.waitFor(() => expect(runs).toHaveLength(1));
    const abort = new Error('Aborted(both async and sync fetching of the wasm failed)');
    runs[0]!.reject(abort);

    for (const failed of first) {
      const err = await failed.then(() => null, (e: unknown) => e);
      expect(err).toBeInstanceOf(Error);
      expect((err as Error).message).toBe('The document engine could not be started.');
      expect((err as Error).cause).toBe(abort);
    }
    expect(factory).toHaveBeenCalledTimes(1);

    const retry = load();
    await vi.waitFor(() => expect(runs).toHaveLength(2));
    const module = fakeModule('2');
    runs[1]!.resolve(module);
    expect(await retry).toBe(module);
    expect(await load()).toBe(module);
    expect(factory).toHaveBeenCalledTimes(2);
  });

  it('retries fetching the script after the script itself failed', async () => {
    const module = fakeModule('3');
    const obtainFactory = vi
      .fn<(url: string) => Promise<EngineFactory>>()
      .mockRejectedValueOnce(new Error('The document engine could not be loaded.'))
      .mockResolvedValue(async () => module);
    const load = createEngineLoader(() => SCRIPT_URL, obtainFactory);

    await expect(load()).rejects.toThrow('The document engine could not be loaded.');
    expect(await load()).toBe(module);
    expect(obtainFactory).toHaveBeenCalledTimes(2);
    expect(obtainFactory).toHaveBeenLastCalledWith(SCRIPT_URL);
  });

  it('tells the module to fetch its wasm from beside the script', async () => {
    const { load, runs, options } = loaderWithFakeFactory();
    const pending = load();
    await vi.waitFor(() => expect(runs).toHaveLength(1));
    runs[0]!.resolve(fakeModule('4'));
    await pending;

    const locate = options[0]!.locateFile!;
    // Emscripten passes its own guess as the second argument; the script's address wins.
    expect(locate('pendra_engine.wasm', 'https://elsewhere.test/')).toBe(
      'https://app.test/engine/pendra_engine.wasm',
    );
  });
});

describe('shareLoad', () => {
  it('turns a load that throws before returning into a rejection, then retries', async () => {
    let calls = 0;
    const load = shareLoad(() => {
      calls += 1;
      if (calls === 1) throw new Error('no script element');
      return Promise.resolve('ready');
    });
    await expect(load()).rejects.toThrow('no script element');
    await expect(load()).resolves.toBe('ready');
    await expect(load()).resolves.toBe('ready');
    expect(calls).toBe(2);
  });
});
