// The open-source notices: the packaged third-party-notices.txt, as text.
import { useEffect, useState } from 'preact/hooks';

export function NoticesDialog({ onClose }: { onClose(): void }) {
  const [text, setText] = useState<string | null>(null);
  useEffect(() => {
    fetch(new URL('third-party-notices.txt', document.baseURI).href)
      .then((r) => (r.ok ? r.text() : Promise.reject(new Error(String(r.status)))))
      .then(setText, () => setText('The notices file could not be read.'));
  }, []);
  return (
    <div class="backdrop" onKeyDown={(e) => e.key === 'Escape' && onClose()}>
      <div class="box notices">
        <h2>Open-source licences</h2>
        <p>
          Pendra Office is built with these open-source libraries, used under their own licences. Microsoft, Word, Excel,
          PowerPoint and Windows are trademarks of the Microsoft group of companies; Pendra Office is not made or endorsed
          by Microsoft.
        </p>
        <pre tabIndex={0}>{text ?? ''}</pre>
        <div class="buttons">
          <button type="button" onClick={onClose}>Close</button>
        </div>
      </div>
    </div>
  );
}
