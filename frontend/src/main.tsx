import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { I18nextProvider } from "react-i18next";
import { HashRouter } from "react-router";
import "./index.css";
import { i18n } from "./i18n";
import { applyStoredAppearance } from "./shell/appearance";
import { CrashGuard } from "./shell/CrashGuard";
import { installErrorBridge } from "./shell/errorBridge";
import { loadProgramClock } from "./lib/programClock";
import { Shell } from "./shell/Shell";

installErrorBridge();
applyStoredAppearance();
// The program's zone is asked for at once: the dates a form proposes (an invoice's issue day, a
// delivery's) are the seller's day on the program's clock, and the form may open before any screen
// that asks for it.
void loadProgramClock();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <CrashGuard>
      <I18nextProvider i18n={i18n}>
        <HashRouter>
          <Shell />
        </HashRouter>
      </I18nextProvider>
    </CrashGuard>
  </StrictMode>,
);
