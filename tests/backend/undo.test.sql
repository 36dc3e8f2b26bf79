-- undo_business_change puts back only the thirteen status fields, and only
-- while the row still holds the values the change wrote.
begin;
select no_plan();

-- Undoes the change on team a's café and reads the row afterwards.
grant usage on schema tests to authenticated;
grant select on tests.businesses, tests.teams to authenticated;
create function tests.undo_and_read(p_expected jsonb, p_before jsonb) returns text
  language plpgsql
  as $$
declare
  undone boolean;
  row public.business_status;
begin
  undone := public.undo_business_change((select id from tests.businesses where name = 'athens_cafe'),
                                        (select id from tests.teams where name = 'a'), p_expected, p_before);
  select * into row from public.business_status
   where business_id = (select id from tests.businesses where name = 'athens_cafe')
     and team_id = (select id from tests.teams where name = 'a');
  return concat_ws(' ', undone::text, row.status, coalesce(row.notes, '-'), row.callback_date,
                   (select count(*) from public.call_log));
end
$$;

-- The change being undone wrote status client and the note 'σημείωση a';
-- before it the business was open without a note.
select is(tests.as_user('seller_a', format('select tests.undo_and_read(%L, %L)', expected, before)), result, description)
from (values
  ('{"status": "client", "notes": "σημείωση a"}', '{"status": "open", "notes": null}', 'true open - 1',
   'values as the change wrote them: restored'),
  ('{"status": "client", "notes": "άλλη"}', '{"status": "open", "notes": null}', 'false client σημείωση a 1',
   'someone changed the note since: nothing restored'),
  ('{"status": "rejected"}', '{"status": "open"}', 'false client σημείωση a 1',
   'someone changed the status since: nothing restored'),
  ('{"status": "client"}', '{"status": "open", "notes": "παλιά", "team_id": "00000000-0000-0000-0000-000000000000", "business_id": "00000000-0000-0000-0000-000000000000", "hidden_by_report": true}',
   'true open παλιά 1', 'keys other than the status fields are ignored'),
  ('{"status": "client", "callback_date": null}', '{"callback_date": "2030-01-02"}', 'true client σημείωση a 2030-01-02 1',
   'fields missing from the earlier values keep theirs'),
  ('[]', '{}', 'ERROR 22023', 'expected values that are no object are refused')
) as cases (expected, before, result, description);

-- Typed comparison: the same moment written another way still matches.
update public.business_status set appointment_at = '2030-05-01T09:00:00Z'
 where team_id = (select id from tests.teams where name = 'a');
select is(tests.as_user('seller_a', format('select public.undo_business_change(%s, %s, %L, %L)',
            tests.b('athens_cafe'), tests.t('a'), expected, '{"appointment_at": null}')), result, description)
from (values ('{"appointment_at": "2030-05-01T12:00:00+03:00"}', 'true', 'the same moment in another zone matches'),
             ('{"appointment_at": "2030-05-01T09:00:01Z"}', 'false', 'a second later does not')) as cases (expected, result, description);

select is(tests.as_user('seller_a', format('select public.undo_business_change(%s, %s, $${}$$, $${}$$)',
            tests.b('athens_bakery'), tests.t('a'))), 'false', 'no status row: nothing to undo');

select * from finish();
rollback;
