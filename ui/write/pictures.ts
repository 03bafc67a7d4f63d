// Pictures of a document, decoded once per part. The engine hands out the
// part's bytes; the browser decodes them asynchronously, and the page that
// asked is painted again when the picture is ready.
import type { PictureSource } from './painter';

const MIME: Record<string, string> = {
  png: 'image/png',
  gif: 'image/gif',
  bmp: 'image/bmp',
  svg: 'image/svg+xml',
};

/** The type a part is decoded as, from its extension; anything unknown is tried as JPEG. */
export function pictureType(part: string): string {
  const ext = part.slice(part.lastIndexOf('.') + 1).toLowerCase();
  return MIME[ext] ?? 'image/jpeg';
}

type Entry = { image: HTMLImageElement | null; waiting: Array<() => void> };

export class PictureCache implements PictureSource {
  private readonly entries = new Map<string, Entry>();

  constructor(private readonly bytesOf: (part: string) => Uint8Array) {}

  get(part: string, loaded: () => void): CanvasImageSource | null {
    const known = this.entries.get(part);
    if (known) {
      if (!known.image && !known.waiting.includes(loaded)) known.waiting.push(loaded);
      return known.image;
    }
    const entry: Entry = { image: null, waiting: [loaded] };
    this.entries.set(part, entry);
    let bytes: Uint8Array;
    try {
      bytes = this.bytesOf(part);
    } catch {
      return null;
    }
    if (!bytes || bytes.length === 0) return null;
    const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: pictureType(part) }));
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(url);
      entry.image = image;
      const waiting = entry.waiting.splice(0);
      for (const repaint of waiting) repaint();
    };
    // A picture that does not decode keeps its waiting box.
    image.onerror = () => URL.revokeObjectURL(url);
    image.src = url;
    return null;
  }

  clear(): void {
    this.entries.clear();
  }
}
