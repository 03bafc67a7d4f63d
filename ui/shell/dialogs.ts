// Makes every dialog on the page behave for assistive technology: role and
// label, focus moved in when it opens and returned when the last one closes.

const SELECTOR = '.dialog, .overlay > .box, .backdrop > .box, .back > .box, [role=dialog]';
const FOCUSABLE =
  'input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled]), button:not([disabled]), [tabindex="0"]';

declare global {
  var __vaxoDialogs: boolean | undefined;
}

export function installDialogHelper(doc: Document = document): void {
  if (globalThis.__vaxoDialogs) return;
  globalThis.__vaxoDialogs = true;
  const returnTo = new Map<Element, Element | null>();

  const adopt = (dialog: Element) => {
    if (returnTo.has(dialog)) return;
    if (!dialog.getAttribute('role')) dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    if (!dialog.getAttribute('aria-label') && !dialog.getAttribute('aria-labelledby')) {
      const heading = dialog.querySelector('h1, h2, h3');
      if (heading?.textContent) dialog.setAttribute('aria-label', heading.textContent);
    }
    returnTo.set(dialog, doc.activeElement);
    setTimeout(() => {
      if (!dialog.isConnected || dialog.contains(doc.activeElement)) return;
      dialog.querySelector<HTMLElement>(FOCUSABLE)?.focus();
    }, 0);
  };

  const release = () => {
    for (const [dialog, previous] of [...returnTo]) {
      if (dialog.isConnected) continue;
      returnTo.delete(dialog);
      const stillOpen = [...returnTo.keys()].some((d) => d.getAttribute('aria-modal') === 'true');
      if (!stillOpen && previous instanceof HTMLElement && previous.isConnected) previous.focus();
    }
  };

  const scan = () => {
    doc.querySelectorAll(SELECTOR).forEach(adopt);
    release();
  };
  new MutationObserver(scan).observe(doc.body, { childList: true, subtree: true });
  scan();
}
