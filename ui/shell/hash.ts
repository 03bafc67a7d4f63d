// Content hashes of stored files: the first 16 bytes of SHA-256 in hex, or,
// where the digest facility is missing, FNV-1a with the length.

export function fnvHash(bytes: Uint8Array): string {
  let h = 0x811c9dc5;
  for (const b of bytes) {
    h ^= b;
    h = Math.imul(h, 16777619) >>> 0;
  }
  return `f${h.toString(16)}-${bytes.length}`;
}

export async function contentHash(bytes: Uint8Array, subtle: SubtleCrypto | undefined = globalThis.crypto?.subtle): Promise<string> {
  if (!subtle) return fnvHash(bytes);
  try {
    const digest = new Uint8Array(await subtle.digest('SHA-256', bytes as BufferSource));
    return [...digest.subarray(0, 16)].map((b) => b.toString(16).padStart(2, '0')).join('');
  } catch {
    return fnvHash(bytes);
  }
}
